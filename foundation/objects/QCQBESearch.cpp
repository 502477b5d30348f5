/*
 * Keeps a list of item classes that can be searched, each as a child entry with one field per
 * property, and runs collectors and preset menus for them. The controller is a single shared
 * object reached through AccessInstance. RegisterTarget creates an entry from a descriptor class,
 * and setting the entry's item class fills in its fields. Results are not held here: they go to
 * the search manager, while Collected serves only as a work list during a run.
 */
#include "foundation/objects/QCQBESearch.h"

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/QCSearch.h"

namespace {
// Filled through AccessInstance and reset by the controller's destructor, so it does not outlast
// the object.
TQCControlerQBESearch* gQBESearch = nullptr;
} // namespace

// ---- search targets ---------------------------------------------------------------------------

QC_DEFINE_CLASS(TQCQBESearchTargetInfo, {.Name = "TQCQBESearchTargetInfo",
                                         .Parent = &TQCDynamicClassInfo::StaticClass,
                                         .Code = 201,
                                         .Properties = {{"QSIC", "Target class", ptLinkType, pstClassRef}}})

void TQCQBESearchTargetInfo::SetItemClass(const TQCItemClass* cls) {
    // Setting the same class again keeps the existing field entries; going on would throw them
    // away and rebuild them.
    if (cls == ItemClass) return;
    ItemClass = cls;
    Notify(this, cfValue, true);
    ClearChildren();
    // No class, or one derived from TQCDynamic, leaves the entry without fields.
    if (!cls || cls->InheritsFrom(&TQCDynamic::StaticClass())) return;
    // Every property becomes a string field, whatever its own type; name, tag and extension are
    // taken over.
    for (int i = 0, n = cls->GetPropertyCount(); i < n; ++i)
        AddField(cls->GetPropertyName(i), cls->GetPropertyTag(i), ppstdString, pptdString,
                 cls->GetPropertyExtension(i));
}

const TQCItemClass* TQCQBESearchTargetInfo::GetPropertyLinkType(int index) {
    if (index == piItemClass) return ItemClass;
    return TQCDynamicClassInfo::GetPropertyLinkType(index);
}

// Goes through SetItemClass, so that a class set by property index also rebuilds the fields.
void TQCQBESearchTargetInfo::SetPropertyLinkType(int index, const TQCItemClass* value) {
    if (index == piItemClass)
        SetItemClass(value);
    else
        TQCDynamicClassInfo::SetPropertyLinkType(index, value);
}

// ---- the controller ------------------------------------------------------------------------------

QC_DEFINE_CLASS(TQCControlerQBESearch,
                {.Name = "TQCControlerQBESearch",
                 .Parent = &TQCControlerDynamicClasses::StaticClass,
                 .ChildClasses = std::vector<TQCClassRef>{&TQCQBESearchTargetInfo::StaticClass}})

TQCControlerQBESearch* TQCControlerQBESearch::AccessInstance(int request) {
    return AccessInstanceWith(gQBESearch, request, [] { return new TQCControlerQBESearch(TInstanceKey{}); });
}

// The destructor resets the shared pointer, so the instance need not be forgotten separately as in
// the linker.
void TQCControlerQBESearch::ReleaseInstance() { delete AccessInstance(0); }

// Refuses creation without the instance key. As the constructor throws, this class's destructor
// does not run and an existing shared instance stays registered.
TQCControlerQBESearch::TQCControlerQBESearch(TQC*, int32_t, const std::string&)
    : TQCControlerDynamicClasses(TInstanceKey{}, "QBE Search Manager") {
    throw TQCException(std::string("Access class ") + StaticClass().GetClassName() + " through Instance only");
}

TQCControlerQBESearch::TQCControlerQBESearch(TInstanceKey key) : TQCControlerDynamicClasses(key, "QBE Search Manager") {
    ChildClass = &TQCQBESearchTargetInfo::StaticClass();
}

TQCControlerQBESearch::~TQCControlerQBESearch() {
    // Compares first, so that destroying some other object would not unregister the shared one.
    if (gQBESearch == this) gQBESearch = nullptr;
}

// Registers nothing and returns null for any class; entries are made by RegisterTarget instead.
TQCDynamicClassInfo* TQCControlerQBESearch::RegisterClass(const TQCItemClass*) { return nullptr; }

// Finds nothing either; FindTargetByItemClass is the look-up that works on the entries.
TQCDynamicClassInfo* TQCControlerQBESearch::FindClassInfo(const TQCItemClass*) const { return nullptr; }

// Expects the descriptor class, not the item class itself, and takes the described class from it.
// Null when the argument is no descriptor, describes nothing, or its item class already has an
// entry. A caption "Pump" gives the display name "Pump Info".
TQCQBESearchTargetInfo* TQCControlerQBESearch::RegisterTarget(const TQCItemClass* descriptorClass) {
    const auto* descriptor = dynamic_cast<const TQCDynamicClass*>(descriptorClass);
    const TQCItemClass* itemClass = descriptor ? descriptor->DescribedClass() : nullptr;
    if (!itemClass || FindTargetByItemClass(itemClass)) return nullptr;
    auto* target = dynamic_cast<TQCQBESearchTargetInfo*>(CreateChild(0, -1, true));
    if (!target) return nullptr;
    target->SetDisplayName(itemClass->GetClassCaption() + " Info");
    target->SetDescribedClass(descriptorClass);
    target->SetItemClass(itemClass);
    return target;
}

// Compares the entry's own class by address, so an entry of a derived class does not match. The
// first match wins.
TQCItem* TQCControlerQBESearch::FindTargetOfClass(const TQCItemClass* cls) const {
    for (TQCItem* child : Children)
        if (&child->ClassType() == cls) return child;
    return nullptr;
}

TQCQBESearchTargetInfo* TQCControlerQBESearch::FindTargetByItemClass(const TQCItemClass* itemClass) const {
    for (TQCItem* child : Children)
        if (auto* target = dynamic_cast<TQCQBESearchTargetInfo*>(child); target && target->GetItemClass() == itemClass)
            return target;
    return nullptr;
}

// Earlier results are cleared unless keep is set, even when there is no collector or item to run.
// The list is emptied before the run so that the collector starts fresh, and again afterwards so
// that no item pointers linger; whatever must outlive the run has to be stored during Collect.
void TQCControlerQBESearch::RunCollection(TQCCollector* collector, TQCItem* item, bool keep) {
    if (!keep)
        if (TQCSearchResults* results = TQCSearchManager::Instance()->Results()) results->ClearResults();
    Collected.clear();
    if (collector && item) collector->Collect(item, Collected);
    Collected.clear();
}

int TQCControlerQBESearch::AddResult(TQCItem* item) { return TQCSearchManager::Instance()->AddResult(item); }

// The presets root gets no menu entry of its own; its children form the top level.
void TQCControlerQBESearch::BuildPresetsMenu(TQCPresetMenu* parent, TQCItem* contextItem,
                                             const std::function<void(int32_t)>& onClick) {
    if (!PresetsRoot || !parent) return;
    if (TQC* root = AsContainer(PresetsRoot))
        for (int i = 0; i < root->GetChildCount(); ++i) AddPresetEntries(root->GetChild(i), parent, contextItem, onClick);
}

void TQCControlerQBESearch::AddPresetEntries(TQCItem* item, TQCPresetMenu* menu, TQCItem* contextItem,
                                             const std::function<void(int32_t)>& onClick) {
    auto* search = dynamic_cast<TQCSearchCriteriaSpec*>(item);
    // A saved search ends the branch here, even if it is a container as well. While
    // SavedSearchClass is not set, no search gets an entry.
    if (search && SavedSearchClass && item->ClassType().InheritsFrom(SavedSearchClass)) {
        TQCItem* found = nullptr;
        // The entry is enabled only if a trial search from the context item finds something; the
        // item found is not used further. Building the menu thus costs one search per preset.
        const bool enabled = contextItem && search->FindFirst(contextItem, false, false, found);
        menu->AddEntry(item->GetDisplayName(), item->GetUniqueID(), enabled, onClick);
        return;
    }
    if (TQC* container = AsContainer(item)) {
        // The submenu is added before its content is known, so a container without saved searches
        // still shows up, empty.
        TQCPresetMenu* sub = menu->AddSubmenu(item->GetDisplayName());
        if (!sub) return;
        for (int i = 0; i < container->GetChildCount(); ++i)
            AddPresetEntries(container->GetChild(i), sub, contextItem, onClick);
    }
}
