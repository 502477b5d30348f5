/*
 * Runs search specifications over a tree of items and collects the finds as shortcuts under one
 * results root. A specification names the class to report and holds targets, each with criteria
 * for one class; Run first prompts for values, then SearchItem walks the tree recursively, asks
 * Matches about the items and hands finds to AddResult. The criteria carry counters along the
 * walk: testing an item counts it, and ResetCounters takes it back after its subtree, so a match
 * higher up can satisfy a criterion further down. FindFirst makes a similar walk but answers one
 * item and adds no result. Stale counters would falsify a walk, so both entry points clear them
 * first.
 */
#include "foundation/objects/QCSearch.h"

#include "foundation/app/QDialogs.h"
#include "foundation/app/QProcessGate.h"
#include "foundation/base/QAccess.h"
#include "foundation/objects/QCItemUtils.h"
#include "foundation/objects/QUniqueID.h"

namespace {

// The singleton slot: AccessInstance works on it and the destructor empties it.
TQCSearchManager* gManager = nullptr;

// Supplies the pick list for both class-valued properties, the result target and the criteria
// target. Whatever the list held before is dropped.
void FillItemClasses(TQStringList& list) {
    list.clear();
    TQClassLines lines;
    TQClassManager::Instance()->FillClassList(lines, false, 2);
    for (const auto& line : lines) list.push_back(line.first);
}

// One is taken off what CollectItems lists, so a list holding just one item counts as 0.
int CountBelow(TQC* container) {
    std::vector<TQCItem*> items;
    container->CollectItems(items);
    return static_cast<int>(items.size()) - 1;
}

} // namespace

// ---- classes ------------------------------------------------------------------------------

QC_DEFINE_CLASS(TQCSearchCriteria, {.Name = "TQCSearchCriteria",
                                    .Parent = &TQCRoot::StaticClass,
                                    .Code = 9,
                                    .Caption = "Search criteria",
                                    .ImageIndex = 6,
                                    .ChildClasses = std::vector<TQCClassRef>{&TQCSearchCriteriaSpec::StaticClass}})

QC_DEFINE_CLASS(TQCSearchCriteriaSpec,
                {.Name = "TQCSearchCriteriaSpec",
                 .Parent = &TQC::StaticClass,
                 .Code = 8,
                 .Caption = "Search specification",
                 .ImageIndex = 5,
                 .Properties = {{"SST", "Result target", ptLinkType, pstClassRef},
                                {"FTT", "Find any type of target", ptBoolean, pstYesNo},
                                {"ECH", "Evaluate same class children", ptBoolean, pstYesNo},
                                {"AWF", "Action when found", ptBoolean, pstYesNo}},
                 .ChildClasses = std::vector<TQCClassRef>{&TQCSearchCriteriaTarget::StaticClass,
                                                          &TQCSearchPresets::StaticClass}})

QC_DEFINE_CLASS(TQCSearchCriteriaTarget,
                {.Name = "TQCSearchCriteriaTarget",
                 .Parent = &TQC::StaticClass,
                 .Code = 7,
                 .Caption = "Criteria target",
                 .ImageIndex = 7,
                 .Properties = {{"SCT", "Criteria target", ptLinkType, pstClassRef},
                                {"CTP", "Criteria target properties", ptLink, pstObject, pfNotStored}},
                 .ChildClasses = std::vector<TQCClassRef>{
                     &TQCSearchCriteriaStringsItem::StaticClass, &TQCSearchCriteriaStringItem::StaticClass,
                     &TQCSearchCriteriaNumberItem::StaticClass, &TQCSearchCriteriaBooleanItem::StaticClass,
                     &TQCSearchCriteriaColorItem::StaticClass, &TQCSearchCriteriaDateItem::StaticClass,
                     &TQCSearchCriteriaClassItem::StaticClass, &TQCSearchCriteriaObjectItem::StaticClass,
                     &TQCSearchCriteriaListIndexItem::StaticClass, &TQCSearchCriteriaIsAClassItem::StaticClass}})

QC_DEFINE_CLASS(TQCSearchPresets, {.Name = "TQCSearchPresets",
                                   .Parent = &TQCRoot::StaticClass,
                                   .Code = 80,
                                   .Caption = "Search presets",
                                   .ImageIndex = 9,
                                   .ChildClasses = std::vector<TQCClassRef>{&TQCSearchPreset::StaticClass,
                                                                            &TQCSearchPresets::StaticClass}})

QC_DEFINE_CLASS(TQCSearchPreset, {.Name = "TQCSearchPreset",
                                  .Parent = &TQCItem::StaticClass,
                                  .Code = 82,
                                  .Caption = "Search preset",
                                  .ImageIndex = 10,
                                  .Properties = {{"SPP", "Prompt for comparison value", ptBoolean, pstYesNo},
                                                 {"PCV", "Value", ptString, pstPlain},
                                                 {"PIN", "Initialise", ptBoolean, pstYesNo},
                                                 {"PIV", "Initial Value", ptString, pstPlain}}})

QC_DEFINE_CLASS(TQCSearchResults,
                {.Name = "TQCSearchResults",
                 .Parent = &TQC::StaticClass,
                 .Caption = "Search results",
                 .ImageIndex = 3,
                 .PersistentIDs = false,
                 .Properties = {{"ANR", "Append new results", ptBoolean, pstYesNo},
                                {"SXN", "Show extended names", ptBoolean, pstYesNo}},
                 .FlagOverrides = {{1, pfReadOnly}},
                 .ChildClasses = std::vector<TQCClassRef>{&TQCSearchResult::StaticClass}})

QC_DEFINE_CLASS(TQCSearchResult, {.Name = "TQCSearchResult",
                                  .Parent = &TQCShortcut::StaticClass,
                                  .Code = 1,
                                  .ImageIndex = 4,
                                  .PersistentIDs = false,
                                  .ChildClasses = std::vector<TQCClassRef>{&TQCSearchResult::StaticClass}})

// ---- criteria target ---------------------------------------------------------------------

TQCSearchCriteriaItem* TQCSearchCriteriaTarget::GetCriterion(int index) const {
    // Null when the child is not a criterion, so callers that loop over GetCriteriaCount must
    // check each answer.
    return dynamic_cast<TQCSearchCriteriaItem*>(GetChild(index));
}

// The criteria belong to the class they were made for, so a real change of class deletes them all.
// Setting the same class again returns early and keeps them.
void TQCSearchCriteriaTarget::SetTargetClass(const TQCItemClass* cls) {
    if (cls == TargetClass) return;
    TargetClass = cls;
    ClearChildren();
    Notify(this, cfCaption | cfValue, true);
}

// Answers null when no child could be made or the child is not a criterion.
TQCSearchCriteriaItem* TQCSearchCriteriaTarget::AddNodeComparison() {
    return dynamic_cast<TQCSearchCriteriaItem*>(AddChildOfClass(&TQCSearchCriteriaIsAClassItem::StaticClass()));
}

// Items that are not criteria targets are passed over, so a mixed selection can be given.
void TQCSearchCriteriaTarget::AddNodeComparisons(const std::vector<TQCItem*>& items) {
    for (TQCItem* item : items)
        if (auto* target = dynamic_cast<TQCSearchCriteriaTarget*>(item)) target->AddNodeComparison();
}

std::string TQCSearchCriteriaTarget::GetDisplayName() const {
    if (!TargetClass) return "look for [target unassigned]";
    return "look for " + TargetClass->GetClassCaption() + "s where:";
}

// The searched class lends its image only when its index is above 1; with 0 or 1 the target falls
// back to the image of its own class.
int32_t TQCSearchCriteriaTarget::GetImageIndex() const {
    if (TargetClass && TargetClass->GetClassImageIndex() > 1) return TargetClass->GetClassImageIndex();
    return ClassType().GetClassImageIndex();
}

std::string TQCSearchCriteriaTarget::GetActionCaption(int index) const {
    return index == 0 ? "Add node comparison" : std::string();
}

const TQCItemClass* TQCSearchCriteriaTarget::GetPropertyLinkType(int index) {
    if (index == piTargetClass) return TargetClass;
    return TQC::GetPropertyLinkType(index);
}

void TQCSearchCriteriaTarget::SetPropertyLinkType(int index, const TQCItemClass* value) {
    if (index == piTargetClass)
        SetTargetClass(value);
    else
        TQC::SetPropertyLinkType(index, value);
}

// The properties entry has no item behind it: reading the link gives null, writing it is ignored,
// and GetPropertyString shows the number of criteria in its place.
TQCItem* TQCSearchCriteriaTarget::GetPropertyLink(int index) {
    if (index == piProperties) return nullptr;
    return TQC::GetPropertyLink(index);
}

void TQCSearchCriteriaTarget::SetPropertyLink(int index, TQCItem* value) {
    if (index != piProperties) TQC::SetPropertyLink(index, value);
}

// Index 1 answers the computed "look for ..." text, so it follows the target class without being
// stored.
std::string TQCSearchCriteriaTarget::GetPropertyString(int index) {
    if (index == 1) return GetDisplayName();
    if (index == piProperties) return std::to_string(GetCriteriaCount()) + " items";
    return TQC::GetPropertyString(index);
}

void TQCSearchCriteriaTarget::GetPropertyListItems(int index, TQStringList& list) {
    if (index == piTargetClass)
        FillItemClasses(list);
    else
        TQC::GetPropertyListItems(index, list);
}

// ---- preset --------------------------------------------------------------------------------

bool TQCSearchPreset::GetPropertyBoolean(int index) {
    if (index == piPromptForValue) return PromptForValue;
    if (index == piInitialise) return Initialise;
    return TQCItem::GetPropertyBoolean(index);
}

void TQCSearchPreset::SetPropertyBoolean(int index, bool value) {
    // Picks the field behind the index; null means the property belongs to the base class. The
    // setters for strings and for the specification's booleans work the same way.
    bool* field = index == piPromptForValue ? &PromptForValue : index == piInitialise ? &Initialise : nullptr;
    if (!field) return TQCItem::SetPropertyBoolean(index, value);
    if (*field == value) return;
    *field = value;
    Notify(this, cfValue, true);
}

std::string TQCSearchPreset::GetPropertyString(int index) {
    if (index == piValue) return Value;
    if (index == piInitialValue) return InitialValue;
    return TQCItem::GetPropertyString(index);
}

// PreparePresets also writes through here, so observers hear of prompted and initial values. An
// equal value sends no notification.
void TQCSearchPreset::SetPropertyString(int index, const std::string& value) {
    std::string* field = index == piValue ? &Value : index == piInitialValue ? &InitialValue : nullptr;
    if (!field) return TQCItem::SetPropertyString(index, value);
    if (*field == value) return;
    *field = value;
    Notify(this, cfValue, true);
}

// ---- search (criteria) --------------------------------------------------------------------------------

void TQCSearchCriteriaSpec::SetResultTarget(const TQCItemClass* cls) {
    if (cls == ResultTarget) return;
    ResultTarget = cls;
    Notify(this, cfValue, true);
}

// Collects direct children only and skips presets. The list is built anew on each call, so it
// reflects the children as they are at that moment.
std::vector<TQCSearchCriteriaTarget*> TQCSearchCriteriaSpec::GetCriteriaTargets() const {
    std::vector<TQCSearchCriteriaTarget*> targets;
    for (TQCItem* child : Children)
        if (auto* t = dynamic_cast<TQCSearchCriteriaTarget*>(child)) targets.push_back(t);
    return targets;
}

// With FindAnyType a descendant is accepted: asking for TQC matches a TQCSearchCriteriaTarget,
// whose parent is TQC. Without it the class codes must be equal, so that target's code 7 does not
// match a specification's 8. The order of arguments matters, since inheritance is tested from
// itemClass up to cls.
bool TQCSearchCriteriaSpec::ClassMatches(const TQCItemClass* itemClass, const TQCItemClass* cls) const {
    if (!itemClass || !cls) return false;
    return FindAnyType ? itemClass->InheritsFrom(cls) : itemClass->GetClassCode() == cls->GetClassCode();
}

bool TQCSearchCriteriaSpec::IsResultTarget(const TQCItem* item) const {
    return item && ClassMatches(&item->ClassType(), ResultTarget);
}

bool TQCSearchCriteriaSpec::HasTargetFor(const TQCItemClass* cls) const {
    for (const TQCSearchCriteriaTarget* t : GetCriteriaTargets())
        if (ClassMatches(cls, t->GetTargetClass())) return true;
    return false;
}

// Tells whether it is worth following bridged items from this class to reach cls. ClassCanContain
// must answer 2 here and 1 in HoldsAsChild; null classes give false. FindAnyType is passed
// negated, so the looser class matching applies to containment as well.
bool TQCSearchCriteriaSpec::HoldsAsBridged(const TQCItemClass* itemClass, const TQCItemClass* cls) const {
    return itemClass && cls && ClassCanContain(itemClass, cls, !FindAnyType, true, true, false) == 2;
}

bool TQCSearchCriteriaSpec::HoldsAsChild(const TQCItemClass* itemClass, const TQCItemClass* cls) const {
    return itemClass && cls && ClassCanContain(itemClass, cls, !FindAnyType, true, false, false) == 1;
}

// Without an item, clears the counters of every criterion, as needed before a walk. With an item,
// takes back only that item, and only in targets whose class matches it, which is the same
// condition under which TestCriterion counts.
void TQCSearchCriteriaSpec::ResetCounters(const TQCItem* item) {
    for (TQCSearchCriteriaTarget* t : GetCriteriaTargets()) {
        if (item && !ClassMatches(&item->ClassType(), t->GetTargetClass())) continue;
        for (int i = 0, n = t->GetCriteriaCount(); i < n; ++i) {
            TQCSearchCriteriaItem* c = t->GetCriterion(i);
            if (!c) continue;
            if (item)
                c->UncountItem(item);
            else
                c->ClearCounters();
        }
    }
}

// Decides one criterion for one item and records the test. AncestorMatched is asked before
// CountTest, so this test of the item cannot pass as a match by its own ancestor.
bool TQCSearchCriteriaSpec::TestCriterion(TQCSearchCriteriaItem* criterion, TQCItem* item) {
    const TQCItemClass* targetClass = criterion->GetTargetClass();
    const bool inherits = targetClass && item->ClassType().InheritsFrom(targetClass);
    bool result;
    // Once an ancestor has matched, the criterion is settled for the items below: a result target
    // passes and other items fail, with no comparison made. For example, if a criterion on one
    // class matched a container, an item of another class inside passes when it is a result
    // target. Items that inherit from the criterion's class are still compared on their own when
    // EvaluateSameClass is set.
    if ((inherits && !EvaluateSameClass && criterion->AncestorMatched()) ||
        (!inherits && criterion->AncestorMatched()))
        result = IsResultTarget(item);
    else
        result = criterion->AppliesTo(item) && criterion->Compare(item);
    // Only tests of items of the target's class count: ResetCounters takes
    // exactly those back after the item's subtree, so the counters say
    // whether an item of that class on the current path matched.
    if (ClassMatches(&item->ClassType(), targetClass)) criterion->CountTest(item, result);
    return result;
}

// Evaluates the criteria of all targets as one chain, in child order. The chain is cut into groups
// after each criterion with GetBreakFromNext. Connectors apply strictly from left to right, both
// within a group and between groups, so AND does not bind tighter than OR.
bool TQCSearchCriteriaSpec::Matches(TQCItem* item) {
    if (!ResultTarget) {
        ShowMessage(std::string("Target Undefined") + "!");
        return false;
    }
    // A hidden item never matches, and no criterion is tested or counted for it.
    if (!item || item->HasCapability(capHidden)) return false;
    std::vector<TQCSearchCriteriaItem*> chain;
    for (TQCSearchCriteriaTarget* t : GetCriteriaTargets())
        for (int i = 0, n = t->GetCriteriaCount(); i < n; ++i)
            if (TQCSearchCriteriaItem* c = t->GetCriterion(i)) chain.push_back(c);
    // A specification without criteria matches nothing rather than everything.
    if (chain.empty()) return false;

    bool answer = false;
    size_t i = 0;
    for (bool firstGroup = true; i < chain.size(); firstGroup = false) {
        // The connector between groups: that of the previous group's last criterion.
        const bool joinByAND = !firstGroup && chain[i - 1]->GetNextByAND();
        // Finds the end of the group, one past its last criterion. With four criteria and a break
        // at index 1, end stops at 1 and is raised to 2, giving the groups 0-1 and 2-3. Without a
        // break, the last group ends at the chain's size.
        size_t end = i;
        while (end < chain.size() && !chain[end]->GetBreakFromNext()) ++end;
        if (end < chain.size()) ++end;  // the criterion that breaks belongs to the group
        if (!firstGroup) {
            if (!joinByAND && answer) {  // OR after true: the group is not tested
                // The answer stays true, and the next connector is read from the last criterion of
                // the skipped group. For G1 OR G2 AND G3 with G1 true, G2 is skipped and G3 then
                // decides, as in (G1 OR G2) AND G3.
                i = end;
                continue;
            }
            // A false answer before an AND ends the whole evaluation, whatever groups follow.
            if (joinByAND && !answer) return false;
        }
        bool value = TestCriterion(chain[i], item);
        for (size_t k = i + 1; k < end; ++k) {
            // Tested before it is combined, so that every criterion of the group is evaluated and
            // counted even when the value is already settled. For A OR B AND C with true, false,
            // false, the value goes true, then true, then false.
            const bool next = TestCriterion(chain[k], item);
            value = chain[k - 1]->GetNextByAND() ? (value && next) : (value || next);
        }
        answer = value;
        i = end;
    }
    return answer;
}

// Searches the item and what lies below it, adds the finds to the results and answers whether
// anything was found. The answer matters to the caller: a result target is itself added when
// something below it is found, even if it did not match directly.
bool TQCSearchCriteriaSpec::SearchItem(TQCItem* item) {
    if (!ResultTarget || !item) return false;
    TQCSearchManager* manager = TQCSearchManager::Instance();
    const TQCItemClass& cls = item->ClassType();
    bool answer = false;
    if (IsResultTarget(item)) {
        bool added = false;
        if (Matches(item)) {
            manager->AddResult(item);
            added = true;
        }
        for (TQCSearchCriteriaTarget* t : GetCriteriaTargets()) {
            if (!HoldsAsBridged(&cls, t->GetTargetClass())) continue;
            for (int b = 0, n = item->GetBridgedItemCount(); b < n; ++b) {
                TQCItem* bridged = item->GetBridgedItem(b);
                // One find among the bridged items is enough for this target, so the rest are not
                // searched; the outer loop still goes on to the next target.
                if (bridged && SearchItem(bridged)) {
                    if (!added) manager->AddResult(item);
                    added = true;
                    break;
                }
            }
        }
        TQC* container = AsContainer(item);
        // Children are searched only while the item itself has not been added, so result targets
        // nested under a matching one are not listed through it. The class must also be able to
        // hold the result target as a child.
        if (!added && container && !item->HasCapability(capNotBrowsed) && HoldsAsChild(&cls, ResultTarget)) {
            for (int c = 0; c < container->GetChildCount(); ++c)
                if (SearchItem(container->GetChild(c)) && !added) {
                    // The first find below adds this item. The loop keeps calling SearchItem for
                    // the remaining children, because they may add results of their own.
                    manager->AddResult(item);
                    added = true;
                }
        }
        answer = added;
    } else {
        // An item of another class is never added itself. Its match raises the counters for the
        // items below, and its true answer travels up to the nearest result target above.
        answer = HasTargetFor(&cls) && Matches(item);
        if (HoldsAsBridged(&cls, ResultTarget))
            for (int b = 0, n = item->GetBridgedItemCount(); b < n; ++b)
                if (TQCItem* bridged = item->GetBridgedItem(b)) answer = SearchItem(bridged) || answer;
        // SearchItem stands to the left of the || so that it runs for every child; the other way
        // round, the first find would end the search of the siblings.
        if (TQC* container = AsContainer(item); container && !item->HasCapability(capNotBrowsed))
            for (int c = 0; c < container->GetChildCount(); ++c) answer = SearchItem(container->GetChild(c)) || answer;
    }
    // Must come after the bridged items and children: they rely on this item's counts, and the
    // next sibling must not see them.
    ResetCounters(item);
    return answer;
}

// The caller must pass found as null, because the loops below stop as soon as it is set. With
// skipItem the item itself is not tested but its contents are; with noDescent nothing below it is
// visited.
bool TQCSearchCriteriaSpec::FindFirst(TQCItem* item, bool skipItem, bool noDescent, TQCItem*& found) {
    if (!ResultTarget || !item) return false;
    // A look-up may end at its find with counters still up: start clean.
    ResetCounters(nullptr);
    return FindFirstBelow(item, skipItem, noDescent, found);
}

// True with found still null means that a criterion's item matched but no result target has been
// met yet. The nearest result target above then puts itself into found.
bool TQCSearchCriteriaSpec::FindFirstBelow(TQCItem* item, bool skipItem, bool noDescent, TQCItem*& found) {
    const TQCItemClass& cls = item->ClassType();
    TQC* container = AsContainer(item);
    const bool browse = container && !item->HasCapability(capNotBrowsed);
    if (!skipItem && IsResultTarget(item)) {
        if (Matches(item)) {
            found = item;
            return true;
        }
        if (noDescent) return false;
        auto below = [&](TQCItem* next) {
            if (next && FindFirstBelow(next, false, false, found)) {
                // Keeps a result target already found deeper down; otherwise this item is the
                // answer. For example, if a match comes from a bridged item that is not a result
                // target, found is null here and becomes this item.
                if (!found) found = item;
                return true;
            }
            return false;
        };
        for (TQCSearchCriteriaTarget* t : GetCriteriaTargets()) {
            if (!HoldsAsBridged(&cls, t->GetTargetClass())) continue;
            for (int b = 0, n = item->GetBridgedItemCount(); b < n; ++b)
                if (below(item->GetBridgedItem(b))) return true;
        }
        if (browse && HoldsAsChild(&cls, ResultTarget))
            for (int c = 0; c < container->GetChildCount(); ++c)
                if (below(container->GetChild(c))) return true;
        return false;
    }
    if (noDescent) return false;
    bool answer = !skipItem && HasTargetFor(&cls) && Matches(item);
    // The loops end once found is set, but go on after a bare true, since a later item may still
    // supply the result target.
    for (int b = 0, n = item->GetBridgedItemCount(); b < n && !found; ++b)
        if (TQCItem* bridged = item->GetBridgedItem(b)) answer = FindFirstBelow(bridged, false, false, found) || answer;
    if (browse)
        for (int c = 0; c < container->GetChildCount() && !found; ++c)
            answer = FindFirstBelow(container->GetChild(c), false, false, found) || answer;
    ResetCounters(item);
    return answer;
}

// Descends into nested preset folders. Prompting takes precedence over the initial value, and a
// cancelled prompt leaves the preset's old value in place.
void TQCSearchCriteriaSpec::PreparePresets(TQC* presets) {
    for (int i = 0; i < presets->GetChildCount(); ++i) {
        TQCItem* child = presets->GetChild(i);
        if (auto* nested = dynamic_cast<TQCSearchPresets*>(child)) {
            PreparePresets(nested);
        } else if (auto* preset = dynamic_cast<TQCSearchPreset*>(child)) {
            if (preset->PromptForValue) {
                std::string value = preset->Value;
                if (InputQuery("Set Preset Value", preset->GetDisplayName(), value))
                    preset->SetPropertyString(TQCSearchPreset::piValue, value);
            } else if (preset->Initialise) {
                preset->SetPropertyString(TQCSearchPreset::piValue, preset->InitialValue);
            }
        }
    }
}

// Asks for the criteria's values first and for the presets' afterwards. It has to finish before
// the walk, which compares against these values.
void TQCSearchCriteriaSpec::PrepareValues() {
    for (TQCSearchCriteriaTarget* t : GetCriteriaTargets())
        for (int i = 0, n = t->GetCriteriaCount(); i < n; ++i)
            if (TQCSearchCriteriaItem* c = t->GetCriterion(i); c && c->GetPromptForValue()) c->PromptValue();
    for (TQCItem* child : Children)
        if (auto* presets = dynamic_cast<TQCSearchPresets*>(child)) PreparePresets(presets);
}

bool TQCSearchCriteriaSpec::GetPropertyBoolean(int index) {
    switch (index) {
    case piFindAnyType: return FindAnyType;
    case piEvaluateSameClass: return EvaluateSameClass;
    case piAddToResults: return AddToResults;
    default: return TQC::GetPropertyBoolean(index);
    }
}

void TQCSearchCriteriaSpec::SetPropertyBoolean(int index, bool value) {
    bool* field = index == piFindAnyType         ? &FindAnyType
                  : index == piEvaluateSameClass ? &EvaluateSameClass
                  : index == piAddToResults      ? &AddToResults
                                                 : nullptr;
    if (!field) return TQC::SetPropertyBoolean(index, value);
    if (*field == value) return;
    *field = value;
    Notify(this, cfValue, true);
}

const TQCItemClass* TQCSearchCriteriaSpec::GetPropertyLinkType(int index) {
    if (index == piResultTarget) return ResultTarget;
    return TQC::GetPropertyLinkType(index);
}

void TQCSearchCriteriaSpec::SetPropertyLinkType(int index, const TQCItemClass* value) {
    if (index == piResultTarget)
        SetResultTarget(value);
    else
        TQC::SetPropertyLinkType(index, value);
}

std::string TQCSearchCriteriaSpec::GetPropertyString(int index) {
    if (index == piAddToResults) return AddToResults ? "Add to search results" : "Stop at found items";
    return TQC::GetPropertyString(index);
}

void TQCSearchCriteriaSpec::GetPropertyListItems(int index, TQStringList& list) {
    if (index == piResultTarget)
        FillItemClasses(list);
    else
        TQC::GetPropertyListItems(index, list);
}

// ---- results --------------------------------------------------------------------------------

TQCSearchResult::TQCSearchResult(TQC* parent, int32_t id, const std::string& name) : TQCShortcut(parent, id, name) {}

// Ends the subscription, so that the observer manager holds no handler into a deleted result.
TQCSearchResult::~TQCSearchResult() { ForgetAddressable(); }

// The manager is only looked up, and may be absent; then there is nothing to unsubscribe from. The
// handler must be the same one that SetTarget subscribed.
void TQCSearchResult::ForgetAddressable() {
    if (AddressableItem)
        if (TQObserverManager* m = TQObserverManager::AccessInstance(0))
            m->Unsubscribe(this, AddressableItem, TQObserverHandler::Method(this, &TQCSearchResult::AddressableGone));
    AddressableItem = nullptr;
}

void TQCSearchResult::SetTarget(TQCItem* item) {
    TQCShortcut::SetTarget(item);
    // The old subscription has to go before AddressableItem is overwritten, or it could no longer
    // be named for unsubscribing.
    ForgetAddressable();
    TargetClass = item ? &item->ClassType() : nullptr;
    // This ID is what FindResultIn compares to detect duplicates; -1 stands for no target.
    TargetID = item ? item->GetUniqueID() : -1;
    if (!item) return;
    // The addressable item (the target or an ancestor of it) is forgotten when it goes.
    TQCItem* addressable = item->GetAddressableItem();
    if (!addressable || addressable == this) return;
    AddressableItem = addressable;
    TQObserverManager::Instance()->Subscribe(
        this, AddressableItem, TQObserverHandler::Method(this, &TQCSearchResult::AddressableGone), cfDestroying, false);
}

// Clears only the pointer. TargetClass and TargetID stay as they were, so the result can still be
// found by its ID.
void TQCSearchResult::AddressableGone(TQObservedItem* item, TQObservedItem*, TQCChangeFlags flags) {
    if ((flags & cfDestroying) && item == AddressableItem) AddressableItem = nullptr;
}

// Recounts the whole tree on each call and gives, for three results, "Search results (3 items)".
void TQCSearchResults::RefreshCaption() {
    SetDisplayName(std::string("Search results") + " (" + std::to_string(CountBelow(this)) + " items)");
}

void TQCSearchResults::ClearResults() {
    ClearChildren();
    RefreshCaption();
}

namespace {
// Searches depth first, a result before its own children, since results may hold further results.
// Children of other classes are skipped together with all they contain.
TQCSearchResult* FindResultIn(const TQC* container, int32_t targetID) {
    for (int i = 0, n = container->GetChildCount(); i < n; ++i) {
        auto* result = dynamic_cast<TQCSearchResult*>(container->GetChild(i));
        if (!result) continue;
        if (result->GetTargetID() == targetID) return result;
        if (TQCSearchResult* below = FindResultIn(result, targetID)) return below;
    }
    return nullptr;
}
} // namespace

TQCSearchResult* TQCSearchResults::FindResultFor(int32_t targetID) const { return FindResultIn(this, targetID); }

int32_t TQCSearchResults::GetActionImageIndex(int index) const { return index == 0 ? 16 : index == 1 ? 14 : -1; }

std::string TQCSearchResults::GetActionCaption(int index) const {
    if (index == 0) return "Clear";
    if (index == 1) return "Copy search results' properties to clipboard";
    return std::string();
}

void TQCSearchResults::ExecuteAction(int index) {
    if (index == 0) ClearResults();
}

bool TQCSearchResults::GetPropertyBoolean(int index) {
    if (index == piAppendNewResults) return AppendNewResults;
    if (index == piShowExtendedNames) return ShowExtendedNames;
    return TQC::GetPropertyBoolean(index);
}

void TQCSearchResults::SetPropertyBoolean(int index, bool value) {
    if (index == piAppendNewResults) {
        if (value == AppendNewResults) return;
        AppendNewResults = value;
        Notify(this, cfValue, true);
    } else if (index == piShowExtendedNames) {
        if (value == ShowExtendedNames) return;
        ShowExtendedNames = value;
        // The caption flag is sent as well, because this setting concerns the names shown; the
        // append setting changes only a value.
        Notify(this, cfCaption | cfValue, true);
    } else {
        TQC::SetPropertyBoolean(index, value);
    }
}

// ---- the search manager -----------------------------------------------------------------------

TQCSearchManager* TQCSearchManager::AccessInstance(int request) { return AccessInstanceOf(gManager, request); }

// The destructor empties the slot, and deleting null does nothing, so calling this without an
// instance is harmless.
void TQCSearchManager::ReleaseInstance() { delete AccessInstance(0); }

TQCSearchManager::TQCSearchManager() : TempSpec(NewItem<TQCSearchCriteriaSpec>(nullptr, -1, "smtempss")) {}

TQCSearchManager::~TQCSearchManager() {
    // The comparison keeps the slot intact when an instance that is not the singleton is
    // destroyed.
    if (gManager == this) gManager = nullptr;
}

std::unique_ptr<TQCSearchCriteria> TQCSearchManager::CreateCriteriaRoot() {
    return NewItem<TQCSearchCriteria>(nullptr, 0, TQCSearchCriteria::StaticClass().GetClassCaption());
}

std::unique_ptr<TQCSearchResults> TQCSearchManager::CreateResults() {
    return NewItem<TQCSearchResults>(nullptr, 0, TQCSearchResults::StaticClass().GetClassCaption());
}

// Creates the root on first use and keeps ownership; callers get a plain pointer.
TQCSearchResults* TQCSearchManager::GetResults() {
    if (!ResultsRoot) ResultsRoot = CreateResults();
    return ResultsRoot.get();
}

// Answers the index of the result within its parent, or -1 when refused. It does not create the
// results root, so nothing is added until GetResults has been called. Results and items under the
// results root are refused, which keeps a search that passes over its own results from listing
// them.
int TQCSearchManager::AddResult(TQCItem* item) {
    TQCSearchResults* results = ResultsRoot.get();
    if (!results || !item || dynamic_cast<TQCSearchResult*>(item) || dynamic_cast<TQCSearchResults*>(item) ||
        item->HasAncestor(results) || item->HasCapability(capHidden))
        return -1;
    // An item is listed once: a second find answers the place of the existing result, which may be
    // nested, so the index counts within that result's own parent.
    if (TQCSearchResult* existing = results->FindResultFor(item->GetUniqueID()))
        return existing->GetParent() ? existing->GetParent()->IndexOfChild(existing) : -1;
    auto result = NewItem<TQCSearchResult>(results, 0, item->GetDisplayName());
    result->SetTarget(item);
    const int index = results->AdoptChild(std::move(result));
    // Within an update the caption is left alone, as refreshing it would recount the whole tree
    // for every find; Run refreshes it once at the end.
    if (results->GetUpdateCount() == 0) results->RefreshCaption();
    return index;
}

void TQCSearchManager::Run(TQCSearchCriteriaSpec* spec, TQCItem* root, bool keep) {
    if (!spec) return;
    TQProcessGate* gate = TQProcessGate::Instance();
    // A negative answer means the process did not start, so this return must not call EndProcess.
    // Every later way out does.
    if (gate->StartProcess("Evaluating " + spec->GetDisplayName(), true, -11, true) < 0) return;
    try {
        // Prompts come before the old results are cleared, so an exception raised here leaves
        // those results in place.
        spec->PrepareValues();
        TQCSearchResults* results = GetResults();
        results->BeginUpdate();
        try {
            // Old results survive if either the caller or the user's append setting asks for it.
            // ClearChildren is used rather than ClearResults, whose caption refresh would be
            // wasted here.
            if (!keep && !results->AppendNewResults) results->ClearChildren();
            spec->ResetCounters(nullptr);
            spec->SearchItem(root);
        } catch (...) {
            // Undoes BeginUpdate before rethrowing, so the results do not stay locked in an
            // update; the outer handler then ends the process. The finds made so far remain and
            // are counted in the caption.
            results->EndUpdate(true);
            results->RefreshCaption();
            throw;
        }
        results->EndUpdate(true);
        // Results added during the update left the caption as it was.
        results->RefreshCaption();
    } catch (...) {
        gate->EndProcess(true);
        throw;
    }
    gate->EndProcess(true);
}
