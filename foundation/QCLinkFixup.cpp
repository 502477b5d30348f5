/*
 * Restores the links between items after a stream has been read, when the items they lead to
 * finally exist. During loading the linker only records which property of which item wants which
 * stored ID; ResolveLinks then looks the targets up, writes them into the properties and empties
 * the records. The items are held as plain pointers, so they must live until then. Object links
 * are looked up through a function the caller supplies, for which two makers stand here, while
 * numeric and binary links search by stored ID themselves.
 */
#include "foundation/QCLinkFixup.h"

#include "foundation/QCContainer.h"
#include "foundation/QPack.h"

#include <charconv>
#include <memory>

// The whole text must be one decimal number: "", "12x" and " 5" fail, as does a value beyond 32
// bits. from_chars takes a minus but no plus, so a leading plus is skipped first. Use `value` only
// after true, since "12x" leaves 12 in it.
bool TryParseInt32(const std::string& text, int32_t& value)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last && first != last;
}

// The returned function keeps the bare pointer, so root must outlive it.
TQCFindItemFunc FindByUniqueIDIn(TQCItem* root)
{
    return [root](int32_t id, bool recursive) { return root->FindItemByID(id, recursive, false, false); };
}

// Containers search below themselves; a root that is no container can only answer with itself.
TQCFindItemFunc FindByStoredIDIn(TQCItem* root)
{
    return [root](int32_t id, bool recursive) -> TQCItem* {
        if (TQC* c = AsContainer(root))
            return c->FindItemByStoredID(id, recursive);
        return root->GetStoredID() == id ? root : nullptr;
    };
}

// Request 0 returns the instance or null, 1 creates it when needed, 2 destroys it together with
// its unresolved records; other numbers raise an error.
TQCObjLinker* TQCObjLinker::AccessInstance(int request)
{
    static std::unique_ptr<TQCObjLinker> instance;
    switch (request) {
    case 0:
        return instance.get();
    case 1:
        if (!instance)
            instance = std::make_unique<TQCObjLinker>();
        return instance.get();
    case 2:
        instance.reset();
        return nullptr;
    default:
        RaiseIllegalAccessRequest(request);
    }
}

// With a non-empty idList the record fills a list property and storedID is ignored; otherwise
// storedID names the single target.
void TQCObjLinker::AddLink(TQCItem* item, int32_t propertyIndex, const std::string& idList, int32_t storedID)
{
    ObjectLinks.push_back({storedID, idList, item, propertyIndex});
}

void TQCObjLinker::AddNumericLink(TQCItem* item, int32_t propertyIndex, const std::string& idList, int32_t storedID)
{
    NumericLinks.push_back({storedID, idList, item, propertyIndex});
}

void TQCObjLinker::AddBinaryLinks(TQCItem* item, int32_t propertyIndex, const std::string& idList, int32_t storedID)
{
    BinaryLinks.push_back({storedID, idList, item, propertyIndex});
}

void TQCObjLinker::Clear()
{
    ObjectLinks.clear();
    NumericLinks.clear();
    BinaryLinks.clear();
}

namespace {

// The range is checked first because the index is a recorded number that the item's class need not
// have. A subType of -1 accepts any.
bool PropertyIs(TQCItem* item, int32_t index, uint8_t kind, int subType = -1)
{
    if (index < 0 || index >= item->GetPropertyCount())
        return false;
    uint8_t sub;
    return item->GetPropertyType(index, sub) == kind && (subType < 0 || sub == subType);
}

TQCItem* Topmost(TQCItem* item)
{
    while (item->GetParent())
        item = item->GetParent();
    return item;
}

// Sets the loading bit for the duration, restoring it afterwards.
struct LoadingScope {
    // Remembers whether the bit was already set, so that an inner scope does not end the loading
    // state of an outer one.
    explicit LoadingScope(TQCItem* item) : Item(item), WasSet(item->GetStateFlags() & isLoading)
    {
        Item->SetStateFlags(Item->GetStateFlags() | isLoading);
    }
    ~LoadingScope()
    {
        if (!WasSet)
            Item->SetStateFlags(Item->GetStateFlags() & ~uint32_t(isLoading));
    }
    TQCItem* Item;
    bool WasSet;
};

} // namespace

void TQCObjLinker::ResolveLinks(TQCItem* root, const std::vector<TQCItem*>* extraRoots, const TQCFindItemFunc& find)
{
    // Runs on every way out, including the early return and the exception below, so no record with
    // a pointer to an old item reaches the next load.
    struct ClearAtEnd {
        TQCObjLinker* Linker;
        ~ClearAtEnd() { Linker->Clear(); }
    } clearAtEnd{this};
    if (!find || !root)
        return;

    // Under a root that is no container, numeric and binary links stay unresolved and are dropped
    // at the end.
    if (TQC* rootC = AsContainer(root)) {
        for (const auto& rec : NumericLinks) {
            TQCItem* target = rootC->FindItemByStoredID(rec.StoredID, true);
            // Here the property receives the target's unique ID as a number; without a target it
            // keeps its value.
            if (target && PropertyIs(rec.Item, rec.PropertyIndex, ptLink, pstIDNumber))
                rec.Item->SetPropertyNumber(rec.PropertyIndex, target->GetUniqueID());
        }
        for (const auto& rec : BinaryLinks) {
            TQStringList entries;
            SplitText(rec.IDList, entries, ',');
            // Stored IDs are replaced in place and all other entries stay as they are: if 3 now
            // has the unique ID 101 and 7 is not found, "3,x,7" becomes "101,x,7".
            for (auto& entry : entries) {
                int32_t id;
                if (!TryParseInt32(entry, id))
                    continue;
                TQCItem* found = nullptr;
                // The search starts at the topmost parent, so targets outside the loaded root are
                // found too. The extra roots follow in order, null ones skipped, and the first hit
                // wins.
                if (TQC* top = AsContainer(Topmost(root)))
                    found = top->FindItemByStoredID(id, true);
                if (!found && extraRoots)
                    for (TQCItem* extra : *extraRoots)
                        if (TQC* top = extra ? AsContainer(Topmost(extra)) : nullptr)
                            if ((found = top->FindItemByStoredID(id, true)))
                                break;
                if (found)
                    entry = std::to_string(found->GetUniqueID());
            }
            std::string joined;
            for (size_t i = 0; i < entries.size(); ++i)
                joined += (i ? "," : "") + entries[i];
            rec.Item->SetPropertyBinaryLinks(rec.PropertyIndex, joined);
        }
    }

    for (const auto& rec : ObjectLinks) {
        LoadingScope loading(rec.Item);
        if (!rec.IDList.empty()) {
            TQStringList entries;
            SplitText(rec.IDList, entries, ',');
            std::vector<TQCItem*> items;
            // Goes from the last entry to the first, so "1,2,3" hands over the items of 3, 2 and
            // 1. An ID that is not found adds a null.
            for (size_t i = entries.size(); i-- > 0;) {
                int32_t id;
                // Unlike in binary links, an entry that is no number ends the load; links resolved
                // before it stay set.
                if (!TryParseInt32(entries[i], id))
                    throw EQSStreamError("Item stream is damaged: the ID list \"" + rec.IDList +
                                         "\" holds an entry that is not a number");
                items.push_back(find(id, true));
            }
            if (PropertyIs(rec.Item, rec.PropertyIndex, ptList))
                rec.Item->SetPropertyList(rec.PropertyIndex, items);
        } else {
            TQCItem* target = find(rec.StoredID, true);
            if (target && PropertyIs(rec.Item, rec.PropertyIndex, ptLink))
                rec.Item->SetPropertyLink(rec.PropertyIndex, target);
        }
    }
}

void TQCIntegrityChecker::AddRootClass(const TQCItemClass* cls)
{
    if (!cls)
        return;
    // Compared by address, so each class is kept once, in the order first added.
    for (const TQCItemClass* c : RootClasses)
        if (c == cls)
            return;
    RootClasses.push_back(cls);
}
