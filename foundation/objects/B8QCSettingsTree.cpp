/*
 * Models a tree of application settings whose nodes hold a boolean, integer or string value
 * depending on their type. Values reach a node by three paths: the plain setters, used by loading
 * and by the property interface; SetChecked and SetValue, which apply type and range rules and can
 * fire OnChange; and Execute, which asks the user and passes on the answer. Loading does not fire
 * OnChange, so FireAllChanges exists to run the handlers afterwards. The tree's bulk operations
 * walk all nodes and leave the work for one value to the node.
 */
#include "foundation/objects/B8QCSettingsTree.h"

#include <algorithm>

#include "foundation/app/QDialogs.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QRegistry.h"

namespace {

// Indexed directly by the setting type, so the order has to follow the enumeration. The same list
// fills the choices for the type property.
const char* const kTypeNames[] = {"stUnknown", "stCheck",     "stRadio",    "stColor",
                                  "stButton",  "stIntButton", "stStrButton"};

// Position decides the property index: the first entry is index 2 and the last is 6. Moving an
// entry therefore means changing the matching pi constants too.
const TQCPropertyDef kNodeProperties[] = {
    {"SID", "Setting ID", ptNumber, pstInt32, pfReadOnly},
    {"STT", "Setting Type", ptListIndex, pstUInt8, pfReadOnly},
    {"SBV", "Setting Boolean Value", ptBoolean, pstTrueFalse},
    {"SIV", "Setting Integer Value", ptNumber, pstInt32},
    {"SSV", "Setting String Value", ptString, pstPlain},
};

// The node's schema: the item's unique ID and display name, then its own
// five properties in the places from index 2 on (the container's item
// count is not one of its properties).
class TB8SettingNodeClass : public TQCItemClassOf<TB8SettingNode> {
public:
    using TQCItemClassOf<TB8SettingNode>::TQCItemClassOf;
    int GetPropertyCount() const override { return TB8SettingNode::PropertyCountOfNode; }
    const TQCPropertyDef* FindPropertyDef(int index) const override {
        // The first two indexes are answered by TQCItem, and the others are shifted down by 2 into
        // the table above; anything outside gives null, for which GetPropertyFlags returns 0.
        if (index >= 0 && index < 2) return TQCItem::StaticClass().FindPropertyDef(index);
        if (index >= 2 && index < TB8SettingNode::PropertyCountOfNode) return &kNodeProperties[index - 2];
        return nullptr;
    }
    uint8_t GetPropertyFlags(int index) const override {
        const TQCPropertyDef* def = FindPropertyDef(index);
        return def ? def->Flags : 0;
    }
};

// The registry value is named by the ID in decimal, so two nodes with the same ID under one key
// share a stored value.
std::string ValueName(int32_t id) { return std::to_string(id); }

} // namespace

// Fields of TQCClassInfo that the initialiser does not name take their defaults; the compiler's
// warning about them is switched off for this function alone.
_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmissing-field-initializers\"")
const TQCItemClass& TB8SettingNode::StaticClass() {
    // Built on the first call and then reused. The parent and child classes are given as function
    // addresses and not as calls, which lets the node list itself as a child class while its own
    // object is still being built.
    static const TB8SettingNodeClass metaclass(TQCClassInfo{
        .Name = "TB8SettingNode",
        .Parent = &B8BaseQC::StaticClass,
        .Code = 21232,
        .Caption = "Setting Node",
        .ImageIndex = -1,
        .ChildClasses = std::vector<TQCClassRef>{&TB8SettingFolder::StaticClass, &TB8SettingNode::StaticClass},
    });
    return metaclass;
}
_Pragma("GCC diagnostic pop")

QC_DEFINE_CLASS(TB8SettingFolder,
                {.Name = "TB8SettingFolder",
                 .Parent = &B8BaseQC::StaticClass,
                 .Code = 21231,
                 .Caption = "Setting Folder",
                 .ImageIndex = 101,
                 .Properties = {{"FID", "Folder ID", ptNumber, pstInt32}, {"FHI", "Folder Hint", ptString, pstPlain}},
                 .ChildClasses = std::vector<TQCClassRef>{&TB8SettingFolder::StaticClass,
                                                          &TB8SettingNode::StaticClass}})

QC_DEFINE_CLASS(TB8SettingTree, {.Name = "TB8SettingTree",
                                 .Parent = &B8BaseRoot::StaticClass,
                                 .Code = 21230,
                                 .Caption = "Setting Tree",
                                 .ImageIndex = 100,
                                 .ChildClasses = std::vector<TQCClassRef>{&TB8SettingFolder::StaticClass,
                                                                          &TB8SettingNode::StaticClass}})

// ---- node ----------------------------------------------------------------------------------

void TB8SettingNode::SetSettingID(int32_t value) {
    if (value == SettingID) return;
    SettingID = value;
    Changed();
}

void TB8SettingNode::SetSettingType(int value) {
    // Values outside the enumeration are ignored, which keeps SettingType a valid index into
    // kTypeNames.
    if (value < stUnknown || value > stStrButton || value == SettingType) return;
    SettingType = static_cast<TB8SettingType>(value);
    Changed();
}

void TB8SettingNode::SetBoolValue(bool value) {
    // Stores the value alone: no OnChange, and no clearing of other radio nodes. SetChecked is the
    // one that does both.
    if (value == BoolValue) return;
    BoolValue = value;
    Changed();
}

void TB8SettingNode::SetIntValue(int32_t value) {
    if (value != IntValue) {
        IntValue = value;
        Changed();
    }
    // The text is rebuilt even when the number stayed the same, so a call with the current value
    // picks up changed Units. No range is applied here; SetValue does that first.
    if (SettingType == stIntButton) {
        std::string text = std::to_string(value);
        if (!Units.empty()) {
            // With Units "minutes", 5 reads "5 minutes" and 1 reads "1 minute". The text is
            // non-empty here, so back() is valid.
            text += " " + Units;
            // One unit reads singular: "1 minutes" becomes "1 minute".
            if (value == 1 && text.back() == 's') text.pop_back();
        }
        SetInfoText(text);
    }
}

void TB8SettingNode::SetStrValue(const std::string& value) {
    if (value != StrValue) {
        StrValue = value;
        Changed();
    }
    // Outside the comparison on purpose, as in SetIntValue: the shown text follows the value even
    // if that was already stored.
    if (SettingType == stStrButton) SetInfoText(value);
}

void TB8SettingNode::SetInfoText(const std::string& text) {
    if (text == InfoText) return;
    InfoText = text;
    Notify(this, cfInfoText, true);
}

TB8SettingTree* TB8SettingNode::GetTree() const {
    // Climbs from the parent upwards through any depth of folders; null means that the node is not
    // below a setting tree.
    for (TQC* p = Parent; p; p = p->GetParent())
        if (auto* tree = dynamic_cast<TB8SettingTree*>(p)) return tree;
    return nullptr;
}

void TB8SettingNode::FireChange() {
    if (OnChange) OnChange(this);
}

void TB8SettingNode::SetChecked(bool value, bool fireChange) {
    // Other types and an unchanged value are ignored, so checking a checked radio node again fires
    // nothing.
    if ((SettingType != stCheck && SettingType != stRadio) || value == BoolValue) return;
    BoolValue = value;
    if (fireChange) FireChange();
    Notify(this, cfInfoText, true);
    // The direct children of one parent form the radio group. Siblings are cleared by writing the
    // field, so their OnChange does not fire, and this happens after this node's handler has run:
    // during OnChange the previously checked one still reads true. Unchecking a node leaves the
    // others as they are.
    if (SettingType == stRadio && value && Parent)
        for (int i = 0, n = Parent->GetChildCount(); i < n; ++i) {
            auto* sibling = dynamic_cast<TB8SettingNode*>(Parent->GetChild(i));
            if (sibling && sibling != this && sibling->SettingType == stRadio) sibling->BoolValue = false;
        }
}

void TB8SettingNode::SetValue(int32_t value, bool fireChange) {
    if (SettingType != stColor && SettingType != stIntButton) return;
    if (value == IntValue) return;
    // With a range of 1 to 60 and 60 stored, an entry of 75 becomes 60 and stops at the next
    // comparison. With 10 stored it is saved as 60 and reported. std::clamp needs Minimum not
    // above Maximum.
    if (SettingType == stIntButton && RangeApplies()) value = std::clamp(value, Minimum, Maximum);
    // A value brought into range that is the stored one changes nothing; one
    // that differs from it is a change like any other.
    if (value == IntValue) return;
    SetIntValue(value);
    if (fireChange) FireChange();
    // SetIntValue updates the info text for stIntButton alone, so a colour node relies on this
    // call to announce its new value.
    Notify(this, cfInfoText, true);
}

// The result differs by type when the user cancels: a colour node still returns true once the
// dialog was shown, while the integer and string nodes return false.
bool TB8SettingNode::Execute() {
    switch (SettingType) {
    case stColor: {
        TB8SettingTree* tree = GetTree();
        if (!tree || !tree->ColorDialog) return false;
        // The colour is kept as a signed integer and converted to unsigned for the dialog and
        // back, which preserves all 32 bits.
        tree->ColorDialog->Color = static_cast<uint32_t>(IntValue);
        if (tree->ColorDialog->Execute()) SetValue(static_cast<int32_t>(tree->ColorDialog->Color), true);
        return true;
    }
    case stButton: return ButtonClick();
    case stIntButton: {
        std::string prompt = "Enter new " + GetDisplayName();
        // A node named "Interval" with range 1 to 60 and Units "minutes" asks "Enter new Interval
        // 1-60 [minutes]".
        if (RangeApplies()) prompt += " " + std::to_string(Minimum) + "-" + std::to_string(Maximum);
        if (!Units.empty()) prompt += " [" + Units + "]";
        std::string text = std::to_string(IntValue);
        int32_t entered = 0;
        // The text is parsed only after the user confirms; a cancelled dialog or a text that is no
        // 32-bit number leaves the value untouched.
        if (!InputQuery(GetDisplayName(), prompt, text) || !TryStrToInt(text, entered)) return false;
        SetValue(entered, true);
        return true;
    }
    case stStrButton: {
        std::string text = StrValue;
        if (!InputQuery(GetDisplayName(), "Enter new " + GetDisplayName(), text)) return false;
        // Confirming the same text counts as handled but fires neither the handler nor a
        // notification.
        if (text != StrValue) {
            SetStrValue(text);
            FireChange();
            Notify(this, cfInfoText, true);
        }
        return true;
    }
    default: return false;
    }
}

// Opens a reader for this one node; LoadAll shares one reader among all nodes instead.
void TB8SettingNode::LoadFromRegistry(const std::string& key) { LoadFromKey(TRegKeyReader(HKEY_CURRENT_USER, key)); }

// Uses the plain setters, so OnChange stays silent. Each read is given the node's current value as
// its default. Button and unknown types have nothing to load.
void TB8SettingNode::LoadFromKey(const TRegKeyReader& key) {
    const std::string name = ValueName(SettingID);
    switch (SettingType) {
    case stCheck: SetBoolValue(key.GetBool(name, BoolValue)); break;
    case stRadio: {
        bool value = key.GetBool(name, BoolValue);
        // The first checked radio node of a group wins.
        if (value && Parent)
            for (int i = 0, n = Parent->IndexOfChild(this); i < n; ++i) {
                auto* sibling = dynamic_cast<TB8SettingNode*>(Parent->GetChild(i));
                if (sibling && sibling->SettingType == stRadio && sibling->BoolValue) {
                    value = false;
                    break;
                }
            }
        SetBoolValue(value);
        break;
    }
    case stColor:
    case stIntButton: SetIntValue(key.GetInteger(name, IntValue)); break;
    case stStrButton: SetStrValue(key.GetString(name, StrValue)); break;
    default: break;
    }
}

void TB8SettingNode::SaveToRegistry(const std::string& key) {
    const std::string name = ValueName(SettingID);
    // Must mirror the types and value names in LoadFromKey. Booleans are written as the integers 1
    // and 0, and the types without a value write nothing.
    switch (SettingType) {
    case stCheck:
    case stRadio: WriteRegInteger(HKEY_CURRENT_USER, key, name, BoolValue ? 1 : 0); break;
    case stColor:
    case stIntButton: WriteRegInteger(HKEY_CURRENT_USER, key, name, IntValue); break;
    case stStrButton: WriteRegString(HKEY_CURRENT_USER, key, name, StrValue); break;
    default: break;
    }
}

long double TB8SettingNode::GetPropertyNumber(int index) {
    switch (index) {
    case piSettingID: return SettingID;
    case piSettingType: return SettingType;
    case piIntValue: return IntValue;
    default: return B8BaseQC::GetPropertyNumber(index);
    }
}

bool TB8SettingNode::GetPropertyBoolean(int index) {
    if (index == piBoolValue) return BoolValue;
    return B8BaseQC::GetPropertyBoolean(index);
}

std::string TB8SettingNode::GetPropertyString(int index) {
    switch (index) {
    // The type can be read as a number or as its name here; both come from the same field.
    case piSettingType: return kTypeNames[SettingType];
    case piStrValue: return StrValue;
    default: return B8BaseQC::GetPropertyString(index);
    }
}

void TB8SettingNode::SetPropertyNumber(int index, long double value) {
    // Clamped as a 64-bit number before narrowing, so 3000000000 becomes 2147483647 instead of
    // wrapping to a negative value. The base class receives the original, unrounded value.
    const auto v = static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX));
    switch (index) {
    case piSettingID: SetSettingID(v); break;
    case piSettingType: SetSettingType(v); break;
    case piIntValue: SetIntValue(v); break;
    default: B8BaseQC::SetPropertyNumber(index, value);
    }
}

void TB8SettingNode::SetPropertyBoolean(int index, bool value) {
    if (index == piBoolValue)
        SetBoolValue(value);
    else
        B8BaseQC::SetPropertyBoolean(index, value);
}

void TB8SettingNode::SetPropertyString(int index, const std::string& value) {
    if (index == piStrValue)
        SetStrValue(value);
    else
        B8BaseQC::SetPropertyString(index, value);
}

void TB8SettingNode::GetPropertyListItems(int index, TQStringList& list) {
    if (index != piSettingType) return B8BaseQC::GetPropertyListItems(index, list);
    // The position of a name in the list equals the numeric type that SetPropertyNumber accepts.
    list.assign(std::begin(kTypeNames), std::end(kTypeNames));
}

// ---- folder ----------------------------------------------------------------------------------

void TB8SettingFolder::SetFolderID(int32_t value) {
    if (value == FolderID) return;
    FolderID = value;
    // A folder reports its changes as cfValue notifications, where a node's setters call
    // Changed().
    Notify(this, cfValue, true);
}

void TB8SettingFolder::SetFolderHint(const std::string& value) {
    if (value == FolderHint) return;
    FolderHint = value;
    Notify(this, cfValue, true);
}

long double TB8SettingFolder::GetPropertyNumber(int index) {
    return index == piFolderID ? FolderID : B8BaseQC::GetPropertyNumber(index);
}

std::string TB8SettingFolder::GetPropertyString(int index) {
    return index == piFolderHint ? FolderHint : B8BaseQC::GetPropertyString(index);
}

void TB8SettingFolder::SetPropertyNumber(int index, long double value) {
    // Rounded and limited to 32 bits before the cast, as for the node's numbers.
    if (index == piFolderID)
        SetFolderID(static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX)));
    else
        B8BaseQC::SetPropertyNumber(index, value);
}

void TB8SettingFolder::SetPropertyString(int index, const std::string& value) {
    if (index == piFolderHint)
        SetFolderHint(value);
    else
        B8BaseQC::SetPropertyString(index, value);
}

// ---- tree ------------------------------------------------------------------------------------

TQCItem* TB8SettingTree::FindSetting(int32_t id) {
    // Nodes and folders share one range of IDs here: the first match in walking order is returned,
    // so callers must check which kind they got. Null means that no item has the ID.
    for (TQCFastTraveler walker(this); !walker.Done; walker.Next()) {
        TQCItem* item = walker.Current;
        if (auto* node = dynamic_cast<TB8SettingNode*>(item); node && node->GetSettingID() == id) return node;
        if (auto* folder = dynamic_cast<TB8SettingFolder*>(item); folder && folder->GetFolderID() == id) return folder;
    }
    return nullptr;
}

void TB8SettingTree::ForEachNode(const std::function<void(TB8SettingNode*)>& action) {
    // A walker per call: a change handler may look up another setting meanwhile.
    for (TQCFastTraveler walker(this); !walker.Done; walker.Next())
        if (auto* node = dynamic_cast<TB8SettingNode*>(walker.Current)) action(node);
}

void TB8SettingTree::LoadAll(const std::string& key) {
    // One reader serves the whole walk. Handlers are not run here; call FireAllChanges afterwards
    // to let them act on the loaded values.
    const TRegKeyReader reader(HKEY_CURRENT_USER, key);
    ForEachNode([&](TB8SettingNode* n) { n->LoadFromKey(reader); });
}

void TB8SettingTree::SaveAll(const std::string& key) {
    // One rewrite of the registry file for the whole tree.
    platform::RegBatch batch;
    ForEachNode([&](TB8SettingNode* n) { n->SaveToRegistry(key); });
}

void TB8SettingTree::FireAllChanges() {
    // Runs OnChange for every node that has one, whether or not its value changed, so handlers
    // must cope with an unchanged value.
    ForEachNode([](TB8SettingNode* n) { n->FireChange(); });
}
