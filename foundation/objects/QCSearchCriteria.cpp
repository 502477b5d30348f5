/*
 * Tests one search criterion against one item and words criteria for display. A comparison runs in
 * fixed steps: the value of a linked preset is taken over, the item's property is looked up by its
 * tag, and the outcome of comparing the two is turned into yes or no by the operator. The base
 * class holds what the kinds share: operator, property tag, the flags that join a criterion to the
 * next one, the preset link and the match counters. The value has two text forms, GetValueText for
 * captions and GetValueAsText with SetValueText for editing it in a prompt.
 */
#include "foundation/objects/QCSearchCriteria.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/app/QDialogs.h"
#include "foundation/base/QCaptions.h"
#include "foundation/base/QValueText.h"
#include "foundation/objects/QCItemUtils.h"
#include "foundation/objects/QCSearch.h"
#include "foundation/objects/QUniqueID.h"
#include "platform/core/Collate.h"
#include "platform/core/Letters.h"

namespace {

// This line and the next are shared by the strings kind and the string kind, so both store and
// show the two options under the same tags and captions.
const TQCPropertyDef kPartialMatch{"CPM", "Partial match", ptBoolean, pstYesNo};
const TQCPropertyDef kCaseSensitive{"CCS", "Case sensitive", ptBoolean, pstYesNo};

// The application keeps no search presets: its look-up answers none and its
// list is empty, so criteria never take their value from a preset found by
// ID. A preset linked directly still gives its value.
TQCSearchPreset* FindApplicationPreset(int32_t, const std::string&) { return nullptr; }

// The caption shows the first 20 letters; a held letter is never split.
std::string Cut20(const std::string& text) {
    // The offset counts letters, not bytes, so a text of 25 letters gives its first 20 and "...",
    // while one of 20 letters or fewer comes back as it is.
    const size_t end = platform::LetterOffset(text, 20);
    return end < text.size() ? text.substr(0, end) + "..." : text;
}

// Puts a line end after every line, the last one too, so {"a", "b"} gives "a\r\nb\r\n" and an
// empty list gives an empty text. SplitCriteriaLines turns this form back into the same lines.
std::string JoinLines(const TQStringList& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Accepts "\r\n", "\r" and "\n" as line ends. "a\n\nb" gives three lines, the middle one empty,
// but a line end at the close of the text starts no further line: "a\r\n" gives just "a".
TQStringList SplitCriteriaLines(const std::string& text) {
    TQStringList lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // The pair "\r\n" is one line end; without this skip the "\n" would add an empty line
            // after it.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // The last line may lack a line end and must not be lost.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The text comparison of the string kinds: upper case unless case
// sensitive; with partial match an item text holding the criterion text
// compares as that occurrence (equal); the user's collation orders the rest.
bool CompareTexts(std::string itemText, std::string value, bool partial, bool caseSensitive, int32_t op) {
    // Both sides are raised before the search for an occurrence, so partial match follows the case
    // option too.
    if (!caseSensitive) {
        itemText = platform::UpperCaseLetters(itemText);
        value = platform::UpperCaseLetters(value);
    }
    // A hit inside a held letter is no hit.
    if (partial && platform::FindAtLetter(itemText, value) != std::string::npos) itemText = value;
    // After a partial hit both texts are the same and only the operator decides. Item "Blue car"
    // with value "car" is a hit: "equal" and "less or equal" hold, "not equal" and "less" fail.
    // Without a hit the whole item text is compared, so "less" and "greater" then depend on its
    // order against the value.
    return ApplyCompareOperator(op, platform::CompareTextLocale(itemText, value));
}

// The operator caption of the string kinds, with partial match.
std::string PartialOperatorCaption(int32_t op, bool partial, bool blankAfterContains) {
    // The wording follows what CompareTexts does with partial match: equality there means the text
    // was found, hence "contains", and inequality means it was not. The ordering operators keep
    // their own caption behind "(part of)". The flag only adds a blank after "contains", for a
    // caller that appends its quoted value directly.
    const std::string caption = CompareOpCaption(op);
    if (!partial) return caption;
    if (op == coEqual) return blankAfterContains ? "contains " : "contains";
    if (op == coNotEqual) return "does not contain";
    return "(part of) " + caption;
}

// Replaces the content of the list with the captions of the registered classes. A null base class
// sets no limit; otherwise classes that do not inherit from it are left out.
void FillRegistryClasses(TQStringList& list, const TQCItemClass* baseClass) {
    list.clear();
    TQClassLines lines;
    TQClassManager::Instance()->FillClassList(lines, false, 2);
    for (const auto& [caption, cls] : lines)
        if (!baseClass || cls->InheritsFrom(baseClass)) list.push_back(caption);
}

// The Gregorian rule: 2024 and 2000 are leap years, 1900 is not, because a full century counts
// only when 400 divides it.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must lie in 1 to 12, since it indexes the table unchecked.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
}

} // namespace

// Only the sign of the comparison counts, so the result of a text compare can be passed as it is.
// For example 5 against 3 gives a positive comparison, which holds for "greater", "greater or
// equal" and "not equal". An operator outside the six matches nothing.
bool ApplyCompareOperator(int32_t op, int comparison) {
    switch (op) {
    case coEqual: return comparison == 0;
    case coNotEqual: return comparison != 0;
    case coLess: return comparison < 0;
    case coGreater: return comparison > 0;
    case coLessOrEqual: return comparison <= 0;
    case coGreaterOrEqual: return comparison >= 0;
    default: return false;
    }
}

// ---- the base ----------------------------------------------------------------------

QC_DEFINE_CLASS(TQCSearchCriteriaItem,
                {.Name = "TQCSearchCriteriaItem",
                 .Parent = &TQCItem::StaticClass,
                 .Code = 6,
                 .Caption = "Criteria",
                 .ImageIndex = 8,
                 .Properties = {{"ICT", "Comparison type", ptListIndex, pstInt16},
                                {"BFN", "Break from next", ptBoolean, pstYesNo},
                                {"ENC", "Evaluate next criteria by", ptBoolean, pstTrueFalse},
                                {"TPF", "", ptString, pstPlain, pfNotSearched},
                                {"IFT", "Find any type of target", ptBoolean, pstYesNo},
                                {"PFV", "Prompt for comparison value", ptBoolean, pstYesNo},
                                {"SCP", "Comparison preset", ptLink, pstIDNumber},
                                {"SCI", "Should not see the Preset ID", ptNumber, pstInt32, pfNotSearched},
                                {"PIN", "Should not see the Preset name", ptString, pstPlain, pfNotSearched}},
                 .FlagOverrides = {{1, pfReadOnly}}})

TQCSearchCriteriaItem::TQCSearchCriteriaItem(TQC* parent, int32_t id, const std::string& name)
    : TQCItem(parent, id, name) {}

// Ends the subscription to the linked preset; otherwise the observer manager would keep a handler
// bound to a destroyed criterion.
TQCSearchCriteriaItem::~TQCSearchCriteriaItem() { WatchPreset(nullptr); }

// Null when the parent is not a criteria target, for instance for a criterion without a parent;
// the callers here check for that.
TQCSearchCriteriaTarget* TQCSearchCriteriaItem::GetTarget() const {
    return dynamic_cast<TQCSearchCriteriaTarget*>(Parent);
}

const TQCItemClass* TQCSearchCriteriaItem::GetTargetClass() const {
    const TQCSearchCriteriaTarget* target = GetTarget();
    return target ? target->GetTargetClass() : nullptr;
}

// The index is resolved against the target class and serves captions only; a comparison looks the
// tag up again on the item, whose class may be a derived one. An empty or unknown tag, or a
// missing target class, gives -1. This setter announces a change even when the tag stays the same,
// so callers that run often must test first.
void TQCSearchCriteriaItem::SetPropertyTag(const std::string& tag) {
    PropertyTag = tag;
    const TQCItemClass* cls = GetTargetClass();
    PropertyIndex = cls && !tag.empty() ? cls->IndexOfPropertyTag(tag) : -1;
    Changed(cfCaption | cfValue);
}

// An unchanged value returns early here and in the setters below, so no observer is told of a
// change that did not happen. Operator, break and AND/OR are part of the display name and
// therefore announce cfCaption as well.
void TQCSearchCriteriaItem::SetComparison(int32_t value) {
    if (value == Comparison) return;
    Comparison = value;
    Changed(cfCaption | cfValue);
}

void TQCSearchCriteriaItem::SetBreakFromNext(bool value) {
    if (value == BreakFromNext) return;
    BreakFromNext = value;
    Changed(cfCaption | cfValue);
}

void TQCSearchCriteriaItem::SetNextByAND(bool value) {
    if (value == NextByAND) return;
    NextByAND = value;
    Changed(cfCaption | cfValue);
}

// This flag and the prompt flag do not appear in the display name, so only cfValue is announced.
void TQCSearchCriteriaItem::SetAnyTargetType(bool value) {
    if (value == AnyTargetType) return;
    AnyTargetType = value;
    Changed(cfValue);
}

void TQCSearchCriteriaItem::SetPromptForValue(bool value) {
    if (value == PromptForValue) return;
    PromptForValue = value;
    Changed(cfValue);
}

// A linked preset object wins. Without one, a stored ID other than -1 is looked up together with
// the stored name; -1 means that no preset was chosen.
TQCSearchPreset* TQCSearchCriteriaItem::GetPreset() const {
    if (!Preset && PresetID != -1) return FindApplicationPreset(PresetID, PresetName);
    return Preset;
}

// Moves the subscription from the old preset to the new one; null only ends the old one. The field
// must change last, because both steps compare against the preset watched so far. Passing the
// preset already linked neither drops nor doubles its subscription.
void TQCSearchCriteriaItem::WatchPreset(TQCSearchPreset* preset) {
    auto handler = TQObserverHandler::Method(this, &TQCSearchCriteriaItem::PresetChanged);
    if (Preset && Preset != preset)
        if (TQObserverManager* m = TQObserverManager::AccessInstance(0)) m->Unsubscribe(this, Preset, handler);
    if (preset && preset != Preset) TQObserverManager::Instance()->Subscribe(this, preset, handler, cfDestroying, false);
    Preset = preset;
}

// Once the pointer is cleared the criterion keeps the value it last took from the preset, as
// ApplyPresetValue finds nothing to copy any more.
void TQCSearchCriteriaItem::PresetChanged(TQObservedItem* item, TQObservedItem*, TQCChangeFlags flags) {
    // A preset that goes is forgotten; its ID and name stay.
    if ((flags & cfDestroying) && item == Preset) Preset = nullptr;
}

// Records the outcome next to the item, because UncountItem must later know whether MatchedCount
// was raised by this test.
void TQCSearchCriteriaItem::CountTest(const TQCItem* item, bool matched) {
    Trail.emplace_back(item, matched);
    ++EvaluatedCount;
    if (matched) ++MatchedCount;
}

// Works on the trail as a stack: only entries at its end that belong to the item are taken back.
// With the trail (A, matched), (B, not matched), uncounting B lowers EvaluatedCount from 2 to 1
// and leaves MatchedCount at 1. Uncounting A first would change nothing, so inner items have to be
// uncounted before the items around them.
void TQCSearchCriteriaItem::UncountItem(const TQCItem* item) {
    while (!Trail.empty() && Trail.back().first == item) {
        --EvaluatedCount;
        if (Trail.back().second) --MatchedCount;
        Trail.pop_back();
    }
}

// The trail goes together with the counts; entries left behind would let a later UncountItem push
// the counts below zero.
void TQCSearchCriteriaItem::ClearCounters() {
    Trail.clear();
    EvaluatedCount = MatchedCount = 0;
}

bool TQCSearchCriteriaItem::IsPresetLinkTag(const std::string& tag) { return tag == "SCP"; }

TQCItem* TQCSearchCriteriaItem::GetPresetLinkRoot(const std::string&) {
    // The application's preset root: none in this program.
    return nullptr;
}

const TQCItemClass* TQCSearchCriteriaItem::GetPresetLinkClass(const std::string& tag) {
    return tag == "SCP" ? &TQCSearchPreset::StaticClass() : nullptr;
}

// Keeps the ID and name next to the pointer, so the choice can still be shown after the preset
// object is gone. Null, or an item that is not a preset, clears the link: ID -1 and an empty name.
void TQCSearchCriteriaItem::SetPresetLink(const std::string& tag, TQCItem* preset) {
    if (tag != "SCP") return;
    auto* p = dynamic_cast<TQCSearchPreset*>(preset);
    WatchPreset(p);
    PresetID = p ? p->GetUniqueID() : -1;
    PresetName = p ? p->GetDisplayName() : std::string();
    Changed(cfCaption | cfValue);
}

// Tests against the linked object itself, not against a preset that GetPreset would look up by ID.
int TQCSearchCriteriaItem::GetPresetLinkState(const std::string& tag, TQCItem* preset) {
    return tag == "SCP" && preset && preset == Preset ? 2 : 0;
}

// Overwrites the criterion's own value, reading the preset's text the way SetValueText of the kind
// does. It runs at the start of the comparisons, so a preset edited between two tests takes effect
// at the next one. Without a preset the value stays.
void TQCSearchCriteriaItem::ApplyPresetValue() {
    if (TQCSearchPreset* preset = GetPreset()) SetValueText(preset->Value);
}

// A property the item lacks reads as an empty text, so the string kinds still compare it: "equal"
// to an empty value can hold. The number kinds differ here, see ItemNumber.
std::string TQCSearchCriteriaItem::ItemText(TQCItem* item) const {
    const int index = item->IndexOfPropertyTag(PropertyTag);
    if (PropertyTag.empty() || index < 0) return std::string();
    // The top bit of the type code is not part of the kind and is masked off before comparing. A
    // text property is joined in the same form the strings criterion uses for its own lines, so
    // equal line lists give equal texts.
    if ((item->GetPropertyTypeCode(index) & 0x7F) == ptText) return JoinLines(item->GetPropertyText(index));
    return item->GetPropertyString(index);
}

// Returns false, leaving the value untouched, when the tag is empty, the item has no such property
// or the property is neither a number nor a list index. The comparisons built on it then fail for
// every operator, "not equal" included.
bool TQCSearchCriteriaItem::ItemNumber(TQCItem* item, double& value) const {
    const int index = PropertyTag.empty() ? -1 : item->IndexOfPropertyTag(PropertyTag);
    if (index < 0) return false;
    const uint8_t kind = item->GetPropertyTypeCode(index) & 0x7F;
    if (kind != ptNumber && kind != ptListIndex) return false;
    value = item->GetPropertyNumberDouble(index);
    return true;
}

// With any target type allowed, items of classes derived from the target class count too;
// otherwise the class codes must be equal. A missing item or target class means no.
bool TQCSearchCriteriaItem::AppliesTo(TQCItem* item) {
    const TQCItemClass* cls = GetTargetClass();
    if (!item || !cls) return false;
    if (GetAnyTargetType()) return item->ClassType().InheritsFrom(cls);
    return item->ClassType().GetClassCode() == cls->GetClassCode();
}

// Offers the current value for editing, under the target's name as title and the criterion's as
// prompt. False means the user cancelled, and the value is then unchanged.
bool TQCSearchCriteriaItem::PromptValue() {
    const TQCSearchCriteriaTarget* target = GetTarget();
    std::string value = GetValueAsText();
    if (!InputQuery(target ? target->GetDisplayName() : std::string(), GetDisplayName(), value)) return false;
    SetValueText(value);
    return true;
}

// The index was resolved when the tag was set, so it is checked against the target class as it is
// now before use. "?" stands for a property that cannot be named.
std::string TQCSearchCriteriaItem::GetPropertyDisplayName() const {
    const TQCItemClass* cls = GetTargetClass();
    if (PropertyIndex < 0 || !cls || PropertyIndex >= cls->GetPropertyCount()) return "?";
    return cls->GetPropertyName(PropertyIndex);
}

// The criteria of all targets in a specification form one chain. The predecessor is the sibling
// before this one or, for the first criterion of a target, the last criterion of the target
// before. An empty target in between is not skipped: it ends the chain with null.
const TQCSearchCriteriaItem* TQCSearchCriteriaItem::Predecessor() const {
    const TQCSearchCriteriaTarget* target = GetTarget();
    if (!target) return nullptr;
    const int index = target->IndexOfChild(this);
    if (index > 0) return target->GetCriterion(index - 1);
    const auto* spec = dynamic_cast<const TQCSearchCriteriaSpec*>(target->GetParent());
    if (!spec) return nullptr;
    const std::vector<TQCSearchCriteriaTarget*> targets = spec->GetCriteriaTargets();
    // Starts at the second target, since the first has no target before it.
    for (size_t i = 1; i < targets.size(); ++i)
        if (targets[i] == target) {
            const TQCSearchCriteriaTarget* previous = targets[i - 1];
            const int n = previous->GetCriteriaCount();
            return n > 0 ? previous->GetCriterion(n - 1) : nullptr;
        }
    return nullptr;
}

// Mirrors Predecessor: the next sibling, or the first criterion of the next target; null after the
// last target or when the next target is empty.
const TQCSearchCriteriaItem* TQCSearchCriteriaItem::Successor() const {
    const TQCSearchCriteriaTarget* target = GetTarget();
    if (!target) return nullptr;
    const int index = target->IndexOfChild(this);
    if (index >= 0 && index + 1 < target->GetCriteriaCount()) return target->GetCriterion(index + 1);
    const auto* spec = dynamic_cast<const TQCSearchCriteriaSpec*>(target->GetParent());
    if (!spec) return nullptr;
    const std::vector<TQCSearchCriteriaTarget*> targets = spec->GetCriteriaTargets();
    for (size_t i = 0; i + 1 < targets.size(); ++i)
        if (targets[i] == target)
            return targets[i + 1]->GetCriteriaCount() > 0 ? targets[i + 1]->GetCriterion(0) : nullptr;
    return nullptr;
}

std::string TQCSearchCriteriaItem::GetDisplayName() const {
    // While an update is open the stored name is returned, and the neighbours are not consulted.
    if (GetUpdateCount() > 0) return DisplayName;
    const TQCSearchCriteriaItem* before = Predecessor();
    const TQCSearchCriteriaItem* after = Successor();
    std::string text = GetPropertyDisplayName() + " " + GetValueText();
    // A bracket opens at the start of the chain and after a criterion that breaks from the next;
    // it closes at a break and at the end of the chain. Three criteria A, B and C, joined by AND
    // and OR with a break at B, read "(A AND", "B) OR" and "(C)". A caption therefore depends on
    // the neighbours as well.
    if (!before || before->GetBreakFromNext()) text = "(" + text;
    if (BreakFromNext || !after) text += ")";
    if (after) text += std::string(" ") + (NextByAND ? "AND" : "OR");
    return text;
}

bool TQCSearchCriteriaItem::GetPropertyBoolean(int index) {
    switch (index) {
    case piBreakFromNext: return BreakFromNext;
    case piNextByAND: return NextByAND;
    case piAnyTargetType: return GetAnyTargetType();
    case piPromptForValue: return PromptForValue;
    default: return TQCItem::GetPropertyBoolean(index);
    }
}

void TQCSearchCriteriaItem::SetPropertyBoolean(int index, bool value) {
    switch (index) {
    case piBreakFromNext: SetBreakFromNext(value); break;
    case piNextByAND: SetNextByAND(value); break;
    case piAnyTargetType: SetAnyTargetType(value); break;
    case piPromptForValue: SetPromptForValue(value); break;
    default: TQCItem::SetPropertyBoolean(index, value);
    }
}

long double TQCSearchCriteriaItem::GetPropertyNumber(int index) {
    switch (index) {
    case piComparison: return Comparison;
    // The preset link and the preset ID are two properties over one stored number, so both read
    // the ID.
    case piPreset:
    case piPresetID: return PresetID;
    default: return TQCItem::GetPropertyNumber(index);
    }
}

void TQCSearchCriteriaItem::SetPropertyNumber(int index, long double value) {
    switch (index) {
    case piComparison: SetComparison(static_cast<int32_t>(RoundHalfEven(value))); break;
    case piPreset:
    case piPresetID: {
        const auto id = static_cast<int32_t>(RoundHalfEven(value));
        if (id == PresetID) break;
        // A new ID no longer belongs to the linked object, so the link is dropped; otherwise
        // GetPreset would go on answering the old preset. The stored name is kept until it is set
        // on its own.
        WatchPreset(nullptr);
        PresetID = id;
        Changed(cfCaption | cfValue);
        break;
    }
    default: TQCItem::SetPropertyNumber(index, value);
    }
}

TQCItem* TQCSearchCriteriaItem::GetPropertyLink(int index) {
    // Answers through GetPreset, so a preset known only by its ID would be resolved here too.
    if (index == piPreset) return GetPreset();
    return TQCItem::GetPropertyLink(index);
}

void TQCSearchCriteriaItem::SetPropertyLink(int index, TQCItem* value) {
    if (index == piPreset)
        SetPresetLink("SCP", value);
    else
        TQCItem::SetPropertyLink(index, value);
}

std::string TQCSearchCriteriaItem::GetPropertyString(int index) {
    switch (index) {
    // Index 1 is the name property, which the class marks read-only: its text is composed from the
    // criterion's settings and not stored by a caller.
    case 1: return GetDisplayName();
    case piNextByAND: return NextByAND ? "AND" : "OR";
    case piPropertyTag: return PropertyTag;
    // Shows the current name of the preset, whereas the stored name, which captions use, is a
    // property of its own below.
    case piPreset: {
        const TQCSearchPreset* preset = GetPreset();
        return preset ? preset->GetDisplayName() : std::string();
    }
    case piPresetName: return PresetName;
    case piComparison: return CompareOpCaption(Comparison);
    default: return TQCItem::GetPropertyString(index);
    }
}

void TQCSearchCriteriaItem::SetPropertyString(int index, const std::string& value) {
    switch (index) {
    case piPropertyTag: SetPropertyTag(value); break;
    case piPresetName:
        if (value == PresetName) break;
        PresetName = value;
        Changed(cfCaption | cfValue);
        break;
    default: TQCItem::SetPropertyString(index, value);
    }
}

void TQCSearchCriteriaItem::GetPropertyListItems(int index, TQStringList& list) {
    switch (index) {
    case piComparison: FillCompareOpCaptions(list); break;
    case piPreset: list.clear(); break;  // the application lists no presets
    default: TQCItem::GetPropertyListItems(index, list);
    }
}

// ---- strings: lines against the item's text ------------------------------------------

QC_DEFINE_CLASS(TQCSearchCriteriaStringsItem,
                {.Name = "TQCSearchCriteriaStringsItem",
                 .Parent = &TQCSearchCriteriaItem::StaticClass,
                 .Code = 58,
                 .Properties = {{"CCV", "Comparison value", ptText, pstLines}, kPartialMatch, kCaseSensitive}})

std::string TQCSearchCriteriaStringsItem::GetValueText() const {
    // One line is quoted, and more are shown as a count, such as "[3 Lines]". A preset takes
    // precedence and shows its stored name in brackets.
    std::string text = PartialOperatorCaption(Comparison, PartialMatch, true);
    if (GetPreset()) return text + " [" + PresetName + "]";
    if (Lines.empty()) return text + " \"\"";
    if (Lines.size() == 1) {
        std::string line = Cut20(Lines[0]);
        if (CaseSensitive) line = platform::UpperCaseLetters(line);
        return text + "\"" + line + "\"";
    }
    return text + " [" + std::to_string(Lines.size()) + " " + "Lines" + "]";
}

std::string TQCSearchCriteriaStringsItem::GetValueAsText() const { return JoinLines(Lines); }

// Compares the split lines, not the raw text, so texts that differ only in the style of their line
// ends are no change.
void TQCSearchCriteriaStringsItem::SetValueText(const std::string& text) {
    TQStringList lines = SplitCriteriaLines(text);
    if (lines == Lines) return;
    Lines = std::move(lines);
    Changed(cfCaption);
}

bool TQCSearchCriteriaStringsItem::Compare(TQCItem* item) {
    // Must come before the value is read, since it may replace the lines.
    ApplyPresetValue();
    return CompareTexts(ItemText(item), JoinLines(Lines), PartialMatch, CaseSensitive, Comparison);
}

bool TQCSearchCriteriaStringsItem::GetPropertyBoolean(int index) {
    if (index == piPartialMatch) return PartialMatch;
    if (index == piCaseSensitive) return CaseSensitive;
    return TQCSearchCriteriaItem::GetPropertyBoolean(index);
}

void TQCSearchCriteriaStringsItem::SetPropertyBoolean(int index, bool value) {
    // One path for both options: the pointer selects the field, and null passes other properties
    // on to the base.
    bool* field = index == piPartialMatch ? &PartialMatch : index == piCaseSensitive ? &CaseSensitive : nullptr;
    if (!field) return TQCSearchCriteriaItem::SetPropertyBoolean(index, value);
    if (*field == value) return;
    *field = value;
    Changed(cfCaption);
}

// Hands out the stored list itself, so writing through the reference announces nothing;
// SetPropertyText is the way to change the lines and tell observers.
TQStringList& TQCSearchCriteriaStringsItem::GetPropertyText(int index) {
    if (index == piValue) return Lines;
    return TQCSearchCriteriaItem::GetPropertyText(index);
}

std::string TQCSearchCriteriaStringsItem::GetPropertyString(int index) {
    // The value is a list of lines without a string of its own, so its text form comes from the
    // general formatting.
    if (index == piValue) return FormatPropertyValue(index);
    return TQCSearchCriteriaItem::GetPropertyString(index);
}

void TQCSearchCriteriaStringsItem::SetPropertyText(int index, const TQStringList& value) {
    if (index != piValue) return TQCSearchCriteriaItem::SetPropertyText(index, value);
    if (value == Lines) return;
    Lines = value;
    Changed(cfCaption);
}

// ---- string, object and list-index kinds ----------------------------------------------

QC_DEFINE_CLASS(TQCSearchCriteriaStringItem,
                {.Name = "TQCSearchCriteriaStringItem",
                 .Parent = &TQCSearchCriteriaItem::StaticClass,
                 .Code = 50,
                 .Properties = {{"CCV", "Comparison value", ptString, pstPlain}, kPartialMatch, kCaseSensitive}})

QC_DEFINE_CLASS(TQCSearchCriteriaObjectItem, {.Name = "TQCSearchCriteriaObjectItem",
                                              .Parent = &TQCSearchCriteriaStringItem::StaticClass,
                                              .Code = 56})

QC_DEFINE_CLASS(TQCSearchCriteriaListIndexItem, {.Name = "TQCSearchCriteriaListIndexItem",
                                                 .Parent = &TQCSearchCriteriaStringItem::StaticClass,
                                                 .Code = 57})

TQCSearchCriteriaObjectItem::TQCSearchCriteriaObjectItem(TQC* parent, int32_t id, const std::string& name)
    : TQCSearchCriteriaStringItem(parent, id, name) {
    // Sets the field directly, as nothing has to be announced during construction. Items of
    // derived classes are thereby accepted from the start.
    AnyTargetType = true;
}

std::string TQCSearchCriteriaStringItem::GetValueText() const {
    std::string value;
    if (GetPreset()) {
        // The preset name stands in brackets inside the quotes, which sets it apart from a typed
        // value.
        value = "[" + PresetName + "]";
    } else {
        value = Cut20(Value);
        if (CaseSensitive) value = platform::UpperCaseLetters(value);
    }
    return PartialOperatorCaption(Comparison, PartialMatch, false) + "\"" + value + "\"";
}

// The early return also serves the comparisons: applying the same preset value for item after item
// announces a change at most once.
void TQCSearchCriteriaStringItem::SetValueText(const std::string& text) {
    if (text == Value) return;
    Value = text;
    Changed(cfCaption);
}

// Unlike the strings kind, the value is compared as it stands, with no line end added.
bool TQCSearchCriteriaStringItem::Compare(TQCItem* item) {
    ApplyPresetValue();
    return CompareTexts(ItemText(item), Value, PartialMatch, CaseSensitive, Comparison);
}

bool TQCSearchCriteriaStringItem::GetPropertyBoolean(int index) {
    if (index == piPartialMatch) return PartialMatch;
    if (index == piCaseSensitive) return CaseSensitive;
    return TQCSearchCriteriaItem::GetPropertyBoolean(index);
}

void TQCSearchCriteriaStringItem::SetPropertyBoolean(int index, bool value) {
    bool* field = index == piPartialMatch ? &PartialMatch : index == piCaseSensitive ? &CaseSensitive : nullptr;
    if (!field) return TQCSearchCriteriaItem::SetPropertyBoolean(index, value);
    if (*field == value) return;
    *field = value;
    Changed(cfCaption);
}

std::string TQCSearchCriteriaStringItem::GetPropertyString(int index) {
    if (index == piValue) return Value;
    return TQCSearchCriteriaItem::GetPropertyString(index);
}

void TQCSearchCriteriaStringItem::SetPropertyString(int index, const std::string& value) {
    if (index == piValue)
        SetValueText(value);
    else
        TQCSearchCriteriaItem::SetPropertyString(index, value);
}

// ---- number and colour -----------------------------------------------------------------

QC_DEFINE_CLASS(TQCSearchCriteriaNumberItem,
                {.Name = "TQCSearchCriteriaNumberItem",
                 .Parent = &TQCSearchCriteriaItem::StaticClass,
                 .Code = 51,
                 .Properties = {{"CCV", "Comparison value", ptNumber, pstDouble}}})

// Its own comparison value line (a colour) on the criteria base.
QC_DEFINE_CLASS(TQCSearchCriteriaColorItem,
                {.Name = "TQCSearchCriteriaColorItem",
                 .Parent = &TQCSearchCriteriaItem::StaticClass,
                 .Code = 53,
                 .Properties = {{"CCV", "Comparison value", ptNumber, pstColor}}})

std::string TQCSearchCriteriaNumberItem::GetValueText() const {
    const std::string op = CompareOpCaption(Comparison);
    if (GetPreset()) return op + " [" + PresetName + "]";
    return op + " " + FloatToStrGeneral(Value);
}

std::string TQCSearchCriteriaNumberItem::GetValueAsText() const { return FloatToStrGeneral(Value); }

void TQCSearchCriteriaNumberItem::SetValueText(const std::string& text) {
    double v = 0;
    // Text that is no number counts as 0. The value is then set through the property, which keeps
    // the test for a real change and the announcement in one place.
    if (!TryStrToFloat(text, v)) v = 0;
    SetPropertyNumber(piValue, v);
}

bool TQCSearchCriteriaNumberItem::Compare(TQCItem* item) {
    ApplyPresetValue();
    double v = 0;
    // An item without a usable number is no match under any operator.
    if (!ItemNumber(item, v)) return false;
    // Reduces the two numbers to -1, 0 or 1: item 5 against value 3 gives 1, which "greater"
    // accepts and "equal" does not. Equality is exact, without a tolerance.
    return ApplyCompareOperator(Comparison, v < Value ? -1 : v > Value ? 1 : 0);
}

long double TQCSearchCriteriaNumberItem::GetPropertyNumber(int index) {
    if (index == piValue) return Value;
    return TQCSearchCriteriaItem::GetPropertyNumber(index);
}

// The number is brought to double first, the type in which it is stored; comparing the wider input
// could report a change that storing then loses.
void TQCSearchCriteriaNumberItem::SetPropertyNumber(int index, long double value) {
    if (index != piValue) return TQCSearchCriteriaItem::SetPropertyNumber(index, value);
    const auto v = static_cast<double>(value);
    if (v == Value) return;
    Value = v;
    Changed(cfCaption);
}

std::string TQCSearchCriteriaColorItem::GetValueText() const {
    const std::string op = CompareOpCaption(Comparison);
    if (GetPreset()) return op + " [" + PresetName + "]";
    return op + " " + GetValueAsText();
}

std::string TQCSearchCriteriaColorItem::GetValueAsText() const {
    // The cast is needed because FormatPropertyValue is not const, while this text is asked for on
    // a const criterion.
    return const_cast<TQCSearchCriteriaColorItem*>(this)->FormatPropertyValue(piValue);
}

void TQCSearchCriteriaColorItem::SetValueText(const std::string& text) {
    uint32_t color = 0;
    // Text that names no colour leaves the value as it was, unlike the number kind, which falls
    // back to 0.
    if (IdentToColor(text, color)) SetPropertyNumber(piValue, color);
}

// ---- date ----------------------------------------------------------------------------------

QC_DEFINE_CLASS(TQCSearchCriteriaDateItem,
                {.Name = "TQCSearchCriteriaDateItem",
                 .Parent = &TQCSearchCriteriaItem::StaticClass,
                 .Code = 54,
                 .DefaultNumber = -1.0,
                 .Properties = {{"CCV", "Comparison date", ptNumber, pstDate},
                                {"CDA", "Compare date against", ptListIndex, pstUInt16},
                                {"CDM", "Comparison months", ptNumber, pstInt16}}})

std::function<double()> TQCSearchCriteriaDateItem::NowFunction;

// The local date and time as a day number with the time of day as fraction: 18:00 gives 64800 /
// 86400 = 0.75. NowFunction, when set, replaces the clock for every criterion of this kind.
double TQCSearchCriteriaDateItem::Now() {
    if (NowFunction) return NowFunction();
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

// Moves a date by whole months and keeps its time of day. A day the new month lacks becomes the
// last one it has. For 31 January 2023 plus one month the total is 2023 * 12 + 0 + 1 = 24277,
// which gives year 2023, month 2, and day 28.
double TQCSearchCriteriaDateItem::IncMonth(double date, int months) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    const double time = date - std::floor(date);
    // In 64 bits, and kept to the years a date can hold (1 to 9999): a move
    // past either end stops at its first or last day.
    const int64_t total = int64_t{y} * 12 + (m - 1) + months;
    // Month 1 of year 1 has the total 12, so anything lower lies before the first year; 120000,
    // the bound in the next line, is January of year 10000.
    if (total < 12) return EncodeDate(1, 1, 1) + time;
    if (total >= int64_t{10000} * 12) return EncodeDate(9999, 12, 31) + time;
    y = static_cast<int>(total / 12);
    // The months are counted from 0 in the total, hence the 1 subtracted above and added here.
    m = static_cast<int>(total % 12) + 1;
    d = std::min(d, DaysInMonth(y, m));
    return EncodeDate(y, m, d) + time;
}

// Worked out anew at each comparison, so a reference relative to today follows the clock. An
// unknown kind of reference falls back to the specified date, just as the plain kind does.
double TQCSearchCriteriaDateItem::ReferenceDate() const {
    switch (Reference) {
    case drToday: return Now();
    case drMonthsFromToday: return IncMonth(Now(), Months);
    case drMonthsFromSpecifiedDate: return IncMonth(Value, Months);
    default: return Value;
    }
}

std::string TQCSearchCriteriaDateItem::GetValueText() const {
    const std::string op = CompareOpCaption(Comparison);
    std::string value;
    if (GetPreset())
        value = "[" + PresetName + "]";
    else
        value = Value == -1 ? std::string("[empty]") : FormatDateText(Value);
    // The sign of the count becomes a word: -3 with a reference of today reads "3 Months Before
    // Today". The absolute value is taken in 64 bits, because the lowest 32-bit number has no
    // positive counterpart in its own type.
    const std::string months = std::to_string(std::abs(int64_t{Months})) + " " + "Months" + " " +
                               (Months < 0 ? "Before" : "After") + " ";
    switch (Reference) {
    case drSpecifiedDate: return op + " " + value;
    case drToday: return op + " " + "Today";
    case drMonthsFromToday: return op + " " + months + "Today";
    case drMonthsFromSpecifiedDate: return op + " " + months + value;
    // A reference number outside the four kinds can be stored through SetPropertyNumber, so the
    // caption needs an answer for it.
    default: return "another";
    }
}

std::string TQCSearchCriteriaDateItem::GetValueAsText() const {
    return Value == -1 ? std::string() : FormatDateText(Value);
}

void TQCSearchCriteriaDateItem::SetValueText(const std::string& text) {
    double date = 0;
    // Text that is no date becomes 1 January 2001, not the empty value -1.
    if (!ParseDateText(text, date)) date = EncodeDate(2001, 1, 1);
    SetPropertyNumber(piValue, date);
}

bool TQCSearchCriteriaDateItem::Compare(TQCItem* item) {
    ApplyPresetValue();
    double v = 0;
    if (!ItemNumber(item, v)) return false;
    // The reference is fetched once, so both halves of the comparison below see the same moment
    // even when it comes from the clock.
    const double ref = ReferenceDate();
    return ApplyCompareOperator(Comparison, v < ref ? -1 : v > ref ? 1 : 0);
}

long double TQCSearchCriteriaDateItem::GetPropertyNumber(int index) {
    switch (index) {
    case piValue: return Value;
    case piReference: return Reference;
    case piMonths: return Months;
    default: return TQCSearchCriteriaItem::GetPropertyNumber(index);
    }
}

std::string TQCSearchCriteriaDateItem::GetPropertyString(int index) {
    if (index == piReference) return DateReferenceCaption(Reference);
    // The number for no date must not be formatted as a day.
    if (index == piValue && Value == -1) return std::string();
    return TQCSearchCriteriaItem::GetPropertyString(index);
}

void TQCSearchCriteriaDateItem::SetPropertyNumber(int index, long double value) {
    if (index == piValue) {
        const auto v = static_cast<double>(value);
        if (v == Value) return;
        Value = v;
        Changed(cfCaption);
        return;
    }
    // Reference and month count share the path below; the value was handled above because it is
    // not rounded to a whole number.
    int32_t* field = index == piReference ? &Reference : index == piMonths ? &Months : nullptr;
    if (!field) return TQCSearchCriteriaItem::SetPropertyNumber(index, value);
    // The count of months is stored in 16 bits: a larger one is held at the
    // nearest count that is stored as it stands.
    const int64_t rounded = RoundHalfEven(value);
    // Clamped while still in 64 bits, so that the conversion to 32 bits cannot overflow: 40000
    // months are held at 32767. The comparison with the field uses the clamped number, so setting
    // 40000 twice announces one change.
    const auto v = static_cast<int32_t>(index == piMonths ? std::clamp<int64_t>(rounded, INT16_MIN, INT16_MAX)
                                                          : std::clamp<int64_t>(rounded, INT32_MIN, INT32_MAX));
    if (v == *field) return;
    *field = v;
    Changed(cfCaption);
}

void TQCSearchCriteriaDateItem::GetPropertyListItems(int index, TQStringList& list) {
    if (index == piReference)
        FillDateReferenceCaptions(list);
    else
        TQCSearchCriteriaItem::GetPropertyListItems(index, list);
}

// ---- boolean -------------------------------------------------------------------------------

QC_DEFINE_CLASS(TQCSearchCriteriaBooleanItem,
                {.Name = "TQCSearchCriteriaBooleanItem",
                 .Parent = &TQCSearchCriteriaItem::StaticClass,
                 .Code = 52,
                 .Properties = {{"CCV", "Comparison value", ptBoolean, pstYesNo}}})

std::string TQCSearchCriteriaBooleanItem::GetValueText() const {
    const std::string op = CompareOpCaption(Comparison);
    if (GetPreset()) return op + " [" + PresetName + "]";
    const TQCItemClass* cls = GetTargetClass();
    // The wording follows the target property: Yes or No where it is declared that way, True or
    // False otherwise and also when the property is unknown. The index is checked first because it
    // may be -1.
    const bool yesNo = cls && PropertyIndex >= 0 && PropertyIndex < cls->GetPropertyCount() &&
                       cls->GetPropertySubType(PropertyIndex) == pstYesNo;
    return op + " " + (yesNo ? (Value ? "Yes" : "No") : (Value ? "True" : "False"));
}

void TQCSearchCriteriaBooleanItem::SetValueText(const std::string& text) {
    // Only a first letter T or t reads as true; all other text, the empty one included, reads as
    // false.
    SetPropertyBoolean(piValue, !text.empty() && (text[0] == 'T' || text[0] == 't'));
}

bool TQCSearchCriteriaBooleanItem::Compare(TQCItem* item) {
    ApplyPresetValue();
    const int index = PropertyTag.empty() ? -1 : item->IndexOfPropertyTag(PropertyTag);
    // A missing property or one that is not boolean is no match, even for "not equal"; it is not
    // taken as false.
    if (index < 0 || (item->GetPropertyTypeCode(index) & 0x7F) != ptBoolean) return false;
    const bool equal = item->GetPropertyBoolean(index) == Value;
    // "not =" asks for the other value; every other operator for the same.
    return Comparison == coNotEqual ? !equal : equal;
}

bool TQCSearchCriteriaBooleanItem::GetPropertyBoolean(int index) {
    if (index == piValue) return Value;
    return TQCSearchCriteriaItem::GetPropertyBoolean(index);
}

void TQCSearchCriteriaBooleanItem::SetPropertyBoolean(int index, bool value) {
    if (index != piValue) return TQCSearchCriteriaItem::SetPropertyBoolean(index, value);
    if (value == Value) return;
    Value = value;
    Changed(cfCaption);
}

// ---- class and is-a-class ------------------------------------------------------------------

QC_DEFINE_CLASS(TQCSearchCriteriaClassItem,
                {.Name = "TQCSearchCriteriaClassItem",
                 .Parent = &TQCSearchCriteriaItem::StaticClass,
                 .Code = 55,
                 .Properties = {{"CCV", "Comparison value", ptLinkType, pstClassRef}}})

QC_DEFINE_CLASS(TQCSearchCriteriaIsAClassItem,
                {.Name = "TQCSearchCriteriaIsAClassItem",
                 .Parent = &TQCSearchCriteriaClassItem::StaticClass,
                 .Code = 59,
                 .FlagOverrides = {{TQCSearchCriteriaItem::piPropertyTag, pfNotSearched | 0x0E},
                                   {TQCSearchCriteriaItem::piAnyTargetType, 0x0E}}})

std::string TQCSearchCriteriaClassItem::GetValueText() const {
    const std::string op = CompareOpCaption(Comparison);
    // An unset class is worded as such here, while the comparison treats it as an empty caption.
    if (!ValueClass) return op + " [unassigned]";
    return op + " \"" + ValueClass->GetClassCaption() + "\"";
}

std::string TQCSearchCriteriaClassItem::GetValueAsText() const {
    return ValueClass ? ValueClass->GetClassCaption() : std::string();
}

bool TQCSearchCriteriaClassItem::Compare(TQCItem* item) {
    ApplyPresetValue();
    // Stays empty when the property is missing, is no class reference or refers to no class. Such
    // an item equals a criterion whose own class is unset.
    std::string itemCaption;
    const int index = PropertyTag.empty() ? -1 : item->IndexOfPropertyTag(PropertyTag);
    if (index >= 0 && (item->GetPropertyTypeCode(index) & 0x7F) == ptLinkType)
        if (const TQCItemClass* cls = item->GetPropertyLinkType(index)) itemCaption = cls->GetClassCaption();
    const std::string value = ValueClass ? ValueClass->GetClassCaption() : std::string();
    // The captions are compared, not the class pointers, so two classes with the same caption
    // count as equal. The order is plain byte order, with case significant and without the
    // collation the string kinds use.
    return ApplyCompareOperator(Comparison, itemCaption.compare(value));
}

const TQCItemClass* TQCSearchCriteriaClassItem::GetPropertyLinkType(int index) {
    if (index == piValue) return ValueClass;
    return TQCSearchCriteriaItem::GetPropertyLinkType(index);
}

void TQCSearchCriteriaClassItem::SetPropertyLinkType(int index, const TQCItemClass* value) {
    if (index != piValue) return TQCSearchCriteriaItem::SetPropertyLinkType(index, value);
    if (value == ValueClass) return;
    ValueClass = value;
    Changed(cfCaption);
}

void TQCSearchCriteriaClassItem::GetPropertyListItems(int index, TQStringList& list) {
    if (index == piValue)
        FillRegistryClasses(list, nullptr);
    else
        TQCSearchCriteriaItem::GetPropertyListItems(index, list);
}

// This kind tests the item itself and not one of its properties, so the caption names the target
// class in place of a property; "[ERROR]" shows that the criterion has none.
std::string TQCSearchCriteriaIsAClassItem::GetPropertyDisplayName() const {
    const TQCItemClass* cls = GetTargetClass();
    return cls ? cls->GetClassCaption() : "[ERROR]";
}

bool TQCSearchCriteriaIsAClassItem::Compare(TQCItem* item) {
    // Tested first because SetPropertyTag announces a change on each call, which would otherwise
    // happen for every item compared.
    if (PropertyTag != "D") SetPropertyTag("D");
    ApplyPresetValue();
    const std::string value = ValueClass ? ValueClass->GetClassCaption() : std::string();
    // Looks at the item's own class only: an item of a derived class with a caption of its own is
    // not equal to a criterion that names the base class. An unset class compares as an empty
    // caption.
    return ApplyCompareOperator(Comparison, item->ClassType().GetClassCaption().compare(value));
}

void TQCSearchCriteriaIsAClassItem::GetPropertyListItems(int index, TQStringList& list) {
    if (index == piValue)
        FillRegistryClasses(list, GetTargetClass());
    else
        TQCSearchCriteriaClassItem::GetPropertyListItems(index, list);
}
