#pragma once
// The settings trees of the sidebar's settings pages: folders of setting
// nodes shown as check boxes, radio buttons, colour swatches and buttons
// that ask for a number or a text. Each node stores its value in the
// registry under its numeric setting ID (the value name in decimal); what a
// setting does is the business of its change handler, which the settings
// controller sets. Loading never runs the handlers: FireAllChanges follows.
#include <functional>

#include "foundation/objects/B8Types.h"
#include "foundation/objects/QCTraveler.h"

class TQColorDialog;
class TRegKeyReader;
class TB8SettingTree;

enum TB8SettingType : uint8_t { stUnknown, stCheck, stRadio, stColor, stButton, stIntButton, stStrButton };

class TB8SettingNode : public B8BaseQC {
    QC_DECLARE_CLASS(TB8SettingNode)
public:
    // The node's properties take the places from index 2 on.
    enum { piSettingID = 2, piSettingType, piBoolValue, piIntValue, piStrValue, PropertyCountOfNode };
    using B8BaseQC::B8BaseQC;

    int32_t GetSettingID() const { return SettingID; }
    TB8SettingType GetSettingType() const { return SettingType; }
    bool GetBoolValue() const { return BoolValue; }
    int32_t GetIntValue() const { return IntValue; }
    const std::string& GetStrValue() const { return StrValue; }
    void SetSettingID(int32_t value);
    // A type outside stUnknown..stStrButton is ignored.
    void SetSettingType(int value);
    void SetBoolValue(bool value);
    void SetIntValue(int32_t value);
    void SetStrValue(const std::string& value);

    // A range applies when Minimum < Maximum.
    int32_t Minimum = 0;
    int32_t Maximum = 0;
    std::string Units;
    // What a radio node stands for (the value its change handler uses).
    int32_t Tag = 0;
    std::function<void(TB8SettingNode*)> OnChange;

    // Check and radio nodes; checking a radio node unchecks its radio siblings.
    void SetChecked(bool value, bool fireChange);
    // Colour and number nodes; a number is brought into its range.
    void SetValue(int32_t value, bool fireChange);
    // The click: true when the node acted.
    bool Execute();
    virtual bool ButtonClick() { return false; }
    void LoadFromRegistry(const std::string& key);
    // The same from a key already open (a tree loads all its nodes so).
    void LoadFromKey(const TRegKeyReader& key);
    void SaveToRegistry(const std::string& key);
    void FireChange();
    TB8SettingTree* GetTree() const;

    void GetHint(bool flag, std::string& hint) override { hint = Hint; }
    void SetHint(bool flag, const std::string& hint) override { Hint = hint; }
    void GetInfoText(std::string& text) override { text = InfoText; }
    void SetInfoText(const std::string& text) override;

    long double GetPropertyNumber(int index) override;
    bool GetPropertyBoolean(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    bool RangeApplies() const { return Minimum < Maximum; }
    void Changed() { Notify(this, cfValue, true); }

    int32_t SettingID = -1;
    std::string Hint;
    std::string InfoText;
    TB8SettingType SettingType = stUnknown;
    bool BoolValue = false;
    int32_t IntValue = -1;
    std::string StrValue;
};

class TB8SettingFolder : public B8BaseQC {
    QC_DECLARE_CLASS(TB8SettingFolder)
public:
    enum { piFolderID = 3, piFolderHint };
    using B8BaseQC::B8BaseQC;
    int32_t GetFolderID() const { return FolderID; }
    const std::string& GetFolderHint() const { return FolderHint; }
    void SetFolderID(int32_t value);
    void SetFolderHint(const std::string& value);

    void GetHint(bool flag, std::string& hint) override { hint = FolderHint; }
    void SetHint(bool flag, const std::string& hint) override { SetFolderHint(hint); }

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

private:
    int32_t FolderID = -1;
    std::string FolderHint;
};

class TB8SettingTree : public B8BaseRoot {
    QC_DECLARE_CLASS(TB8SettingTree)
public:
    using B8BaseRoot::B8BaseRoot;
    // Assigned by the settings controller; not owned.
    TQColorDialog* ColorDialog = nullptr;

    // The first node with that setting ID or folder with that folder ID, depth first.
    TQCItem* FindSetting(int32_t id);
    void LoadAll(const std::string& key);
    void SaveAll(const std::string& key);
    void FireAllChanges();

    void GetInfoText(std::string& text) override { text.clear(); }
    void SetInfoText(const std::string&) override {}

private:
    void ForEachNode(const std::function<void(TB8SettingNode*)>& action);
};
