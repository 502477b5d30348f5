#pragma once
// The query-by-example controller: the singleton through which the
// application offers searches. It is a registry of class descriptions
// (QCDynamic.h) whose children are search targets, one per searchable item
// class, each with one field per property of that class; it builds a menu
// from a tree of saved searches, hands found items to the search manager
// and runs a collection over an item.
#include <functional>
#include <regex>
#include <vector>

#include "foundation/objects/QCDynamic.h"

// A search target: the description registered for a descriptor class (a
// dynamic class naming the searchable class), with that searchable class.
class TQCQBESearchTargetInfo : public TQCDynamicClassInfo {
    QC_DECLARE_CLASS(TQCQBESearchTargetInfo)
public:
    enum { piItemClass = 4 };
    using TQCDynamicClassInfo::TQCDynamicClassInfo;

    const TQCItemClass* GetItemClass() const { return ItemClass; }
    // A new class replaces the fields: one per property of the class (none
    // for a dynamic class), named and tagged as the property.
    void SetItemClass(const TQCItemClass* cls);
    // Stores the descriptor class without notification.
    void SetDescribedClass(const TQCItemClass* cls) { SetTargetClass(cls); }

    const TQCItemClass* GetPropertyLinkType(int index) override;
    void SetPropertyLinkType(int index, const TQCItemClass* value) override;

private:
    const TQCItemClass* ItemClass = nullptr;
};

// A menu being built from the saved searches (the GUI's menus stand behind it).
class TQCPresetMenu {
public:
    virtual ~TQCPresetMenu() = default;
    // A submenu with the caption; its entries go into the answer.
    virtual TQCPresetMenu* AddSubmenu(const std::string& caption) = 0;
    virtual void AddEntry(const std::string& caption, int32_t tag, bool enabled,
                          const std::function<void(int32_t tag)>& onClick) = 0;
};

// What RunCollection asks to collect items for an item.
class TQCCollector {
public:
    virtual ~TQCCollector() = default;
    virtual void Collect(TQCItem* item, std::vector<TQCItem*>& list) = 0;
};

class TQCControlerQBESearch : public TQCControlerDynamicClasses {
    QC_DECLARE_CLASS(TQCControlerQBESearch)
public:
    // Request 0 get, 1 create, 2 forget; other requests raise.
    static TQCControlerQBESearch* AccessInstance(int request);
    static TQCControlerQBESearch* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    // The ordinary item constructor is refused ("... through Instance only").
    TQCControlerQBESearch(TQC* parent, int32_t id, const std::string& name);
    ~TQCControlerQBESearch() override;

    // The root of the saved searches shown in the presets menu, and the
    // class of the items that are saved searches; nothing in this program
    // sets either, so the presets menu stays empty.
    TQCItem* PresetsRoot = nullptr;
    const TQCItemClass* SavedSearchClass = nullptr;

    // A target for the searchable class that the descriptor class (a dynamic
    // class) names; nothing when there is one for that class already.
    TQCQBESearchTargetInfo* RegisterTarget(const TQCItemClass* descriptorClass);
    // The first child whose own class is exactly the class.
    TQCItem* FindTargetOfClass(const TQCItemClass* cls) const;
    TQCQBESearchTargetInfo* FindTargetByItemClass(const TQCItemClass* itemClass) const;
    void RunCollection(TQCCollector* collector, TQCItem* item, bool keep);
    // The search manager's AddResult.
    int AddResult(TQCItem* item);
    void BuildPresetsMenu(TQCPresetMenu* parent, TQCItem* contextItem, const std::function<void(int32_t)>& onClick);

    // Plain dynamic classes are not registered here.
    TQCDynamicClassInfo* RegisterClass(const TQCItemClass* cls) override;
    TQCDynamicClassInfo* FindClassInfo(const TQCItemClass* cls) const override;

    const std::vector<TQCItem*>& CollectedItems() const { return Collected; }

private:
    explicit TQCControlerQBESearch(TInstanceKey key);
    void AddPresetEntries(TQCItem* item, TQCPresetMenu* menu, TQCItem* contextItem,
                          const std::function<void(int32_t)>& onClick);

    std::vector<TQCItem*> Collected;
    // Case-insensitive; kept for the searches of the front end, unused here.
    std::regex Pattern{std::string(), std::regex::icase};
};
