#pragma once
// Query-by-example searches: a criteria root holds specifications; a
// specification names the class whose items are results (ResultTarget) and
// holds criteria targets, each with criteria about the items of one class,
// and optionally search presets. The search manager runs a specification
// over a tree and collects shortcuts to the matching items in its results
// container.
//
// While a search walks a tree, each criterion counts its tests and matches;
// after an item's subtree the counters of the criteria about that item's
// class drop again, so they stay positive exactly inside the subtree of a
// matched item, and result items there satisfy those criteria unseen.
#include <memory>

#include "foundation/objects/QCSearchCriteria.h"

class TQCSearchCriteriaSpec;
class TQCSearchResults;

class TQCSearchCriteria : public TQCRoot {
    QC_DECLARE_CLASS(TQCSearchCriteria)
public:
    using TQCRoot::TQCRoot;
    uint32_t GetCapabilities() const override { return TQCRoot::GetCapabilities() | 1; }
};

class TQCSearchCriteriaTarget : public TQC {
    QC_DECLARE_CLASS(TQCSearchCriteriaTarget)
public:
    enum { piTargetClass = 3, piProperties, PropertyCountOfTarget };
    using TQC::TQC;

    const TQCItemClass* GetTargetClass() const { return TargetClass; }
    // A new class removes every criterion.
    void SetTargetClass(const TQCItemClass* cls);
    int GetCriteriaCount() const { return GetChildCount(); }
    TQCSearchCriteriaItem* GetCriterion(int index) const;
    // Appends an is-a-class criterion ("Add node comparison").
    TQCSearchCriteriaItem* AddNodeComparison();
    // The same command on a selection: each criteria target among the items.
    static void AddNodeComparisons(const std::vector<TQCItem*>& items);

    std::string GetDisplayName() const override;
    int32_t GetImageIndex() const override;
    uint32_t GetCapabilities() const override { return TQC::GetCapabilities() | 2; }
    // Offers all criteria kinds for adding but the is-a-class kind.
    int GetAllowedChildClassCount() const override { return 9; }
    int GetActionCount() const override { return 1; }
    int32_t GetActionImageIndex(int index) const override { return index == 0 ? 26 : -1; }
    std::string GetActionCaption(int index) const override;

    const TQCItemClass* GetPropertyLinkType(int index) override;
    TQCItem* GetPropertyLink(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyLinkType(int index, const TQCItemClass* value) override;
    void SetPropertyLink(int index, TQCItem* value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    const TQCItemClass* TargetClass = nullptr;
};

class TQCSearchPreset : public TQCItem {
    QC_DECLARE_CLASS(TQCSearchPreset)
public:
    enum { piPromptForValue = 2, piValue, piInitialise, piInitialValue };
    using TQCItem::TQCItem;
    bool PromptForValue = false;
    std::string Value;
    bool Initialise = false;
    std::string InitialValue;

    bool GetPropertyBoolean(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyString(int index, const std::string& value) override;
};

class TQCSearchPresets : public TQCRoot {
    QC_DECLARE_CLASS(TQCSearchPresets)
public:
    using TQCRoot::TQCRoot;
};

class TQCSearchCriteriaSpec : public TQC {
    QC_DECLARE_CLASS(TQCSearchCriteriaSpec)
public:
    enum { piResultTarget = 3, piFindAnyType, piEvaluateSameClass, piAddToResults };
    using TQC::TQC;

    const TQCItemClass* ResultTarget = nullptr;
    bool FindAnyType = false;
    bool EvaluateSameClass = true;
    bool AddToResults = false;  // kept and shown; the evaluation does not read it
    void SetResultTarget(const TQCItemClass* cls);

    // The criteria targets among the children, in order.
    std::vector<TQCSearchCriteriaTarget*> GetCriteriaTargets() const;

    // The first result below (or at) the item; Found is set on success.
    bool FindFirst(TQCItem* item, bool skipItem, bool noDescent, TQCItem*& found);
    // Searches the item and its subtree, adding results to the search
    // manager; true when the item or something below it was a hit.
    bool SearchItem(TQCItem* item);
    bool Matches(TQCItem* item);
    bool IsResultTarget(const TQCItem* item) const;
    void ResetCounters(const TQCItem* item);
    bool HasTargetFor(const TQCItemClass* cls) const;
    // Asks every criterion and preset that prompts for its value.
    void PrepareValues();
    // One criterion against an item, with the counters kept.
    bool TestCriterion(TQCSearchCriteriaItem* criterion, TQCItem* item);

    bool GetPropertyBoolean(int index) override;
    const TQCItemClass* GetPropertyLinkType(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyLinkType(int index, const TQCItemClass* value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    // Whether an item of the class counts as one of the given class.
    bool ClassMatches(const TQCItemClass* itemClass, const TQCItemClass* cls) const;
    bool HoldsAsBridged(const TQCItemClass* itemClass, const TQCItemClass* cls) const;
    bool HoldsAsChild(const TQCItemClass* itemClass, const TQCItemClass* cls) const;
    void PreparePresets(TQC* presets);
    bool FindFirstBelow(TQCItem* item, bool skipItem, bool noDescent, TQCItem*& found);
};

class TQCSearchResult : public TQCShortcut {
    QC_DECLARE_CLASS(TQCSearchResult)
public:
    TQCSearchResult(TQC* parent, int32_t id, const std::string& name);
    ~TQCSearchResult() override;
    void SetTarget(TQCItem* item) override;
    const TQCItemClass* GetTargetClass() const { return TargetClass; }
    int32_t GetTargetID() const { return TargetID; }
    TQCItem* GetTargetAddressable() const { return AddressableItem; }
    uint32_t GetCapabilities() const override { return TQCShortcut::GetCapabilities() | 3; }

private:
    void AddressableGone(TQObservedItem* item, TQObservedItem* origin, TQCChangeFlags flags);
    void ForgetAddressable();
    const TQCItemClass* TargetClass = nullptr;
    int32_t TargetID = -1;
    TQCItem* AddressableItem = nullptr;
};

class TQCSearchResults : public TQC {
    QC_DECLARE_CLASS(TQCSearchResults)
public:
    enum { piAppendNewResults = 3, piShowExtendedNames };
    using TQC::TQC;
    bool AppendNewResults = false;
    bool ShowExtendedNames = false;

    // "Search results (N items)".
    void RefreshCaption();
    // Removes every result and refreshes the caption ("Clear").
    void ClearResults();
    // The result standing for an item with that unique ID, searched through
    // the whole container.
    TQCSearchResult* FindResultFor(int32_t targetID) const;

    uint32_t GetCapabilities() const override { return TQC::GetCapabilities() | 3; }
    int GetActionCount() const override { return 2; }
    int32_t GetActionImageIndex(int index) const override;
    std::string GetActionCaption(int index) const override;
    // Runs an item command: 0 clears; 1 (copy to the clipboard) does nothing here.
    void ExecuteAction(int index);

    bool GetPropertyBoolean(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
};

class TQCSearchManager {
public:
    // Request 0 get, 1 create on first use, 2 forget.
    static TQCSearchManager* AccessInstance(int request);
    static TQCSearchManager* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TQCSearchManager();
    virtual ~TQCSearchManager();
    TQCSearchManager(const TQCSearchManager&) = delete;
    TQCSearchManager& operator=(const TQCSearchManager&) = delete;

    virtual std::unique_ptr<TQCSearchCriteria> CreateCriteriaRoot();
    virtual std::unique_ptr<TQCSearchResults> CreateResults();
    // The index of the item's result (new or already there); -1 when there is
    // no results container or the item cannot be a result.
    virtual int AddResult(TQCItem* item);
    // Runs the specification over the tree below root, under the
    // long-operation gate. Keep: the earlier results stay.
    virtual void Run(TQCSearchCriteriaSpec* spec, TQCItem* root, bool keep);

    TQCSearchCriteriaSpec* GetTempSpec() const { return TempSpec.get(); }
    // The results container, created on first use.
    TQCSearchResults* GetResults();
    TQCSearchResults* Results() const { return ResultsRoot.get(); }

private:
    std::unique_ptr<TQCSearchCriteriaSpec> TempSpec;
    std::unique_ptr<TQCSearchResults> ResultsRoot;
};
