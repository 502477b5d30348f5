#pragma once
// Query-by-example criteria: each compares one property of the items of its
// criteria target's class with a value given by example. A criterion's
// parent is always a criteria target (QCSearch.h); the criteria of all
// targets of a specification form one chain, cut into groups after each
// criterion with BreakFromNext and joined by each criterion's connector
// (NextByAND: AND, else OR). The kinds differ in the value they hold and in
// how they compare: texts (partial match, case), numbers, colours, dates
// against a reference date, booleans and classes.
#include <functional>

#include "foundation/objects/QCContainer.h"

class TQCSearchCriteriaTarget;
class TQCSearchPreset;

// The comparison operators.
enum : int32_t { coEqual = 0, coNotEqual, coLess, coGreater, coLessOrEqual, coGreaterOrEqual };

// Applies an operator to a three-way comparison (negative, 0, positive);
// an unknown operator answers false.
bool ApplyCompareOperator(int32_t op, int comparison);

// The link of a criterion to a search preset, by property tag ("SCP").
class IQCPresetLink {
public:
    virtual ~IQCPresetLink() = default;
    virtual bool IsPresetLinkTag(const std::string& tag) = 0;
    virtual TQCItem* GetPresetLinkRoot(const std::string& tag) = 0;
    virtual const TQCItemClass* GetPresetLinkClass(const std::string& tag) = 0;
    virtual void SetPresetLink(const std::string& tag, TQCItem* preset) = 0;
    // 2 when the preset is the linked one, else 0.
    virtual int GetPresetLinkState(const std::string& tag, TQCItem* preset) = 0;
};

class TQCSearchCriteriaItem : public TQCItem, public IQCPresetLink {
    QC_DECLARE_CLASS(TQCSearchCriteriaItem)
public:
    enum {
        piComparison = 2, piBreakFromNext, piNextByAND, piPropertyTag, piAnyTargetType, piPromptForValue,
        piPreset, piPresetID, piPresetName, piValue, PropertyCountOfCriteria,
    };
    TQCSearchCriteriaItem(TQC* parent, int32_t id, const std::string& name);
    ~TQCSearchCriteriaItem() override;

    TQCSearchCriteriaTarget* GetTarget() const;
    const TQCItemClass* GetTargetClass() const;

    using TQCItem::GetPropertyTag;
    const std::string& GetComparedTag() const { return PropertyTag; }
    virtual void SetPropertyTag(const std::string& tag);
    int GetPropertyIndex() const { return PropertyIndex; }
    int32_t GetComparison() const { return Comparison; }
    void SetComparison(int32_t value);
    bool GetBreakFromNext() const { return BreakFromNext; }
    void SetBreakFromNext(bool value);
    bool GetNextByAND() const { return NextByAND; }
    void SetNextByAND(bool value);
    virtual bool GetAnyTargetType() const { return AnyTargetType; }
    void SetAnyTargetType(bool value);
    bool GetPromptForValue() const { return PromptForValue; }
    void SetPromptForValue(bool value);
    int32_t GetPresetID() const { return PresetID; }
    const std::string& GetPresetName() const { return PresetName; }
    // The linked preset while it is known.
    TQCSearchPreset* GetPreset() const;

    // Counters of a running search: the items of the target's class on the
    // path from the search's start down to the current item that this
    // criterion was tested on, and how many of them matched.
    int32_t EvaluatedCount = 0;
    int32_t MatchedCount = 0;
    void CountTest(const TQCItem* item, bool matched);
    // Takes back the tests of the item (at the end of its subtree).
    void UncountItem(const TQCItem* item);
    void ClearCounters();

    // The operator and the value as the caption shows them.
    virtual std::string GetValueText() const = 0;
    virtual std::string GetPropertyDisplayName() const;
    // The comparison value as a text that SetValueText reads back.
    virtual std::string GetValueAsText() const = 0;
    virtual void SetValueText(const std::string& text) = 0;

    bool IsPresetLinkTag(const std::string& tag) override;
    TQCItem* GetPresetLinkRoot(const std::string& tag) override;
    const TQCItemClass* GetPresetLinkClass(const std::string& tag) override;
    void SetPresetLink(const std::string& tag, TQCItem* preset) override;
    int GetPresetLinkState(const std::string& tag, TQCItem* preset) override;

    // Whether the item's value passes the criterion.
    virtual bool Compare(TQCItem* item) = 0;
    virtual bool AppliesTo(TQCItem* item);
    bool AncestorMatched() const { return EvaluatedCount > 0 && MatchedCount > 0; }
    // Asks the user for the value; true when confirmed.
    virtual bool PromptValue();

    // The property name, the value text and the chain's brackets and connector.
    std::string GetDisplayName() const override;

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    TQCItem* GetPropertyLink(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyLink(int index, TQCItem* value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

protected:
    // A linked preset's value becomes the comparison value; kinds call it first.
    void ApplyPresetValue();
    // The compared property of the item as text ("" without it).
    std::string ItemText(TQCItem* item) const;
    // The compared property of the item as a number; false without one.
    bool ItemNumber(TQCItem* item, double& value) const;
    void Changed(TQCChangeFlags flags) { Notify(this, flags, true); }

    std::string PropertyTag;
    int PropertyIndex = -1;
    int32_t Comparison = coEqual;
    bool BreakFromNext = false;
    bool NextByAND = false;
    bool AnyTargetType = false;
    bool PromptForValue = false;
    int32_t PresetID = -1;
    std::string PresetName;
    TQCSearchPreset* Preset = nullptr;

private:
    std::vector<std::pair<const TQCItem*, bool>> Trail;  // the counted tests, innermost last
    void PresetChanged(TQObservedItem* item, TQObservedItem* origin, TQCChangeFlags flags);
    void WatchPreset(TQCSearchPreset* preset);
    // Neighbours in the chain of the specification's criteria.
    const TQCSearchCriteriaItem* Predecessor() const;
    const TQCSearchCriteriaItem* Successor() const;
};

// The texts of lines or of one text: partial match and case.
class TQCSearchCriteriaStringsItem : public TQCSearchCriteriaItem {
    QC_DECLARE_CLASS(TQCSearchCriteriaStringsItem)
public:
    enum { piPartialMatch = piValue + 1, piCaseSensitive };
    using TQCSearchCriteriaItem::TQCSearchCriteriaItem;
    TQStringList Lines;
    bool PartialMatch = true;
    bool CaseSensitive = false;

    std::string GetValueText() const override;
    std::string GetValueAsText() const override;
    void SetValueText(const std::string& text) override;
    bool Compare(TQCItem* item) override;

    bool GetPropertyBoolean(int index) override;
    TQStringList& GetPropertyText(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyText(int index, const TQStringList& value) override;
};

class TQCSearchCriteriaStringItem : public TQCSearchCriteriaItem {
    QC_DECLARE_CLASS(TQCSearchCriteriaStringItem)
public:
    enum { piPartialMatch = piValue + 1, piCaseSensitive };
    using TQCSearchCriteriaItem::TQCSearchCriteriaItem;
    std::string Value;
    bool PartialMatch = true;
    bool CaseSensitive = false;

    std::string GetValueText() const override;
    std::string GetValueAsText() const override { return Value; }
    void SetValueText(const std::string& text) override;
    bool Compare(TQCItem* item) override;

    bool GetPropertyBoolean(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyString(int index, const std::string& value) override;
};

// A link's value as text; created applying to subclasses of the target too.
class TQCSearchCriteriaObjectItem : public TQCSearchCriteriaStringItem {
    QC_DECLARE_CLASS(TQCSearchCriteriaObjectItem)
public:
    TQCSearchCriteriaObjectItem(TQC* parent, int32_t id, const std::string& name);
};

class TQCSearchCriteriaListIndexItem : public TQCSearchCriteriaStringItem {
    QC_DECLARE_CLASS(TQCSearchCriteriaListIndexItem)
public:
    using TQCSearchCriteriaStringItem::TQCSearchCriteriaStringItem;
};

class TQCSearchCriteriaNumberItem : public TQCSearchCriteriaItem {
    QC_DECLARE_CLASS(TQCSearchCriteriaNumberItem)
public:
    using TQCSearchCriteriaItem::TQCSearchCriteriaItem;
    double Value = 0;

    std::string GetValueText() const override;
    std::string GetValueAsText() const override;
    void SetValueText(const std::string& text) override;
    bool Compare(TQCItem* item) override;

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
};

class TQCSearchCriteriaColorItem : public TQCSearchCriteriaNumberItem {
    QC_DECLARE_CLASS(TQCSearchCriteriaColorItem)
public:
    using TQCSearchCriteriaNumberItem::TQCSearchCriteriaNumberItem;
    std::string GetValueText() const override;
    std::string GetValueAsText() const override;
    void SetValueText(const std::string& text) override;
};

// Date references.
enum : int32_t { drSpecifiedDate = 0, drToday, drMonthsFromToday, drMonthsFromSpecifiedDate };

// A date against the specified date, today, or either moved by some months.
class TQCSearchCriteriaDateItem : public TQCSearchCriteriaItem {
    QC_DECLARE_CLASS(TQCSearchCriteriaDateItem)
public:
    enum { piReference = piValue + 1, piMonths };
    using TQCSearchCriteriaItem::TQCSearchCriteriaItem;
    double Value = -1;  // -1: no date
    int32_t Reference = drSpecifiedDate;
    int32_t Months = 0;

    // The current date and time as a day number; tests give their own clock.
    static std::function<double()> NowFunction;
    static double Now();
    // The date moved by whole calendar months (the day kept, or the month's
    // last day when it has fewer); the time of day is kept.
    static double IncMonth(double date, int months);
    // The date the item's value is compared with.
    double ReferenceDate() const;

    std::string GetValueText() const override;
    std::string GetValueAsText() const override;
    void SetValueText(const std::string& text) override;
    bool Compare(TQCItem* item) override;

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;
};

class TQCSearchCriteriaBooleanItem : public TQCSearchCriteriaItem {
    QC_DECLARE_CLASS(TQCSearchCriteriaBooleanItem)
public:
    using TQCSearchCriteriaItem::TQCSearchCriteriaItem;
    bool Value = false;

    std::string GetValueText() const override;
    std::string GetValueAsText() const override { return Value ? "True" : "False"; }
    void SetValueText(const std::string& text) override;
    bool Compare(TQCItem* item) override;

    bool GetPropertyBoolean(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
};

// The class held in a Link Type property, by caption.
class TQCSearchCriteriaClassItem : public TQCSearchCriteriaItem {
    QC_DECLARE_CLASS(TQCSearchCriteriaClassItem)
public:
    using TQCSearchCriteriaItem::TQCSearchCriteriaItem;
    const TQCItemClass* ValueClass = nullptr;

    std::string GetValueText() const override;
    std::string GetValueAsText() const override;
    void SetValueText(const std::string&) override {}
    bool Compare(TQCItem* item) override;

    const TQCItemClass* GetPropertyLinkType(int index) override;
    void SetPropertyLinkType(int index, const TQCItemClass* value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;
};

// The item's own class, by caption; applies to subclasses of the target.
class TQCSearchCriteriaIsAClassItem : public TQCSearchCriteriaClassItem {
    QC_DECLARE_CLASS(TQCSearchCriteriaIsAClassItem)
public:
    using TQCSearchCriteriaClassItem::TQCSearchCriteriaClassItem;
    bool GetAnyTargetType() const override { return true; }
    std::string GetPropertyDisplayName() const override;
    bool Compare(TQCItem* item) override;
    void GetPropertyListItems(int index, TQStringList& list) override;
};
