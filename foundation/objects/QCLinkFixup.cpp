/*
 * Turns the IDs carried by queued link records into links between live items, and separately
 * writes a text report of item class trees. TQCObjLinker queues the links by kind; Resolve then
 * handles the numeric, the binary and last the object links, and empties the queues. Look-ups can
 * go through TQCItemIDIndex, which numbers a tree in pre-order once and has to hear through
 * LinkChanged when a shortcut gets another target. Records hold plain item pointers, so the items
 * must stay alive until the queues are resolved or cleared. For the report, TQCIntegrityChecker
 * starts one or two ReportPass walks over its root classes.
 */
#include "foundation/objects/QCLinkFixup.h"

#include "foundation/base/QAccess.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QPack.h"

#include <algorithm>
#include <charconv>
#include <memory>

// The whole text has to be consumed: "+42" gives 42, while "", "42x", " 42" and "2147483648"
// (beyond 32 bits) give false. Use the value only after true, since "42x" has already stored 42
// when the check for the end fails.
bool TryParseInt32(const std::string& text, int32_t& value)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over here.
    if (first != last && *first == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last && first != last;
}

// ---- the index of a tree by ID ---------------------------------------------

int32_t TQCItemIDIndex::KeyOf(const TQCItem* item) const
{
    return Key == ByUniqueID ? item->GetUniqueID() : item->GetStoredID();
}

// Walks the tree with an explicit stack of containers and their next child number, so a deep tree
// does not use up the call stack. A root with children B and D, where B holds C, gives the
// positions root 0, B 1, C 2, D 3. Find compares these positions to tell which of two candidates
// comes first.
void TQCItemIDIndex::Build()
{
    // Set before the null check, so that a missing root is not tried again on each look-up.
    Built = true;
    if (!Root)
        return;
    // The root answers only by its own ID; below it the search goes in
    // pre-order, and the first item met with an ID wins.
    Items.emplace(KeyOf(Root), Entry{0, Root});
    size_t position = 0;
    std::vector<std::pair<TQC*, int>> stack;
    if (TQC* c = AsContainer(Root))
        stack.emplace_back(c, 0);
    while (!stack.empty()) {
        TQC* container = stack.back().first;
        // The child number is advanced before a child container is pushed, so the walk resumes at
        // the next sibling once that child's subtree is done.
        const int next = stack.back().second++;
        if (next >= container->GetChildCount()) {
            stack.pop_back();
            continue;
        }
        TQCItem* child = container->GetChild(next);
        ++position;
        // try_emplace leaves an existing entry alone, which is what makes the first item in
        // pre-order win over later ones with the same ID.
        Items.try_emplace(KeyOf(child), Entry{position, child});
        if (TQCShortcut* s = AsShortcut(child)) {
            // Shortcuts without a target are noted too, because their link may be set later and
            // LinkChanged then needs their position.
            ShortcutPositions.emplace(child, position);
            // Positions only grow during the walk, so each list comes out sorted; Find and
            // LinkChanged both rely on that.
            if (s->GetTarget())
                Shortcuts[KeyOf(s->GetTarget())].push_back({position, child});
        }
        if (TQC* c = AsContainer(child))
            stack.emplace_back(c, 0);
    }
}

// Weighs the first item that has the ID itself against the shortcuts whose target has it, and the
// lower position wins. With the item at position 5 and a shortcut to it at position 3, the
// shortcut is returned, not its target. Null when neither exists.
TQCItem* TQCItemIDIndex::Find(int32_t id)
{
    if (!Built)
        Build();
    const Entry* best = nullptr;
    if (auto it = Items.find(id); it != Items.end())
        best = &it->second;
    if (auto it = Shortcuts.find(id); it != Shortcuts.end())
        for (const Entry& e : it->second) {
            // The list is sorted, so from here on no shortcut can come before the item already
            // found.
            if (best && e.Position >= best->Position)
                break;
            // The target is checked again because LinkChanged adds an entry for the new target but
            // leaves the one filed under the old target.
            TQCShortcut* s = AsShortcut(e.Item);
            if (s->GetTarget() && KeyOf(s->GetTarget()) == id) {
                best = &e;
                break;
            }
        }
    return best ? best->Item : nullptr;
}

// Files the shortcut under its present target's ID at the position it got in Build. Call it after
// the link is set, since the target is read from the item.
void TQCItemIDIndex::LinkChanged(TQCItem* item)
{
    if (!Built)
        return; // built later, from the tree as it is then
    auto at = ShortcutPositions.find(item);
    // Not a shortcut below the root, so the index does not depend on its links.
    if (at == ShortcutPositions.end())
        return;
    TQCShortcut* s = AsShortcut(item);
    if (!s->GetTarget())
        return;
    std::vector<Entry>& list = Shortcuts[KeyOf(s->GetTarget())];
    // Inserting by position keeps the list sorted. An entry already there, as when a shortcut
    // returns to an earlier target, is not added twice.
    auto pos = std::lower_bound(list.begin(), list.end(), at->second,
                                [](const Entry& e, size_t p) { return e.Position < p; });
    if (pos == list.end() || pos->Item != item)
        list.insert(pos, Entry{at->second, item});
}

TQCItemIDIndex FindByUniqueIDIn(TQCItem* root) { return TQCItemIDIndex(root, TQCItemIDIndex::ByUniqueID); }

TQCItemIDIndex FindByStoredIDIn(TQCItem* root) { return TQCItemIDIndex(root, TQCItemIDIndex::ByStoredID); }

TQCObjLinker* TQCObjLinker::AccessInstance(int request)
{
    static TQCObjLinker* instance = nullptr;
    return AccessInstanceOf(instance, request);
}

// The pointer has to be fetched before request 2 makes the accessor forget it; otherwise there
// would be nothing left to delete. Without an instance the delete does nothing.
void TQCObjLinker::ReleaseInstance()
{
    TQCObjLinker* instance = AccessInstance(0);
    AccessInstance(2);
    delete instance;
}

// A non-empty ID list makes Resolve treat the record as a list property and ignore the stored ID;
// with an empty list the stored ID names the single target.
void TQCObjLinker::AddLink(TQCItem* item, int32_t propertyIndex, const std::string& idList, int32_t storedID)
{
    ObjectLinks.push_back({storedID, idList, item, propertyIndex});
}

// Resolve looks up the stored ID alone for these records and writes the target's unique ID as a
// number; the ID list is not read.
void TQCObjLinker::AddNumericLink(TQCItem* item, int32_t propertyIndex, const std::string& idList, int32_t storedID)
{
    NumericLinks.push_back({storedID, idList, item, propertyIndex});
}

// Here Resolve reads the ID list and not the stored ID.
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

// The index is checked before the type is asked for, so a record with the default index -1 is
// simply refused. A negative subType accepts every subtype.
bool PropertyIs(TQCItem* item, int32_t index, uint8_t kind, int subType = -1)
{
    if (index < 0 || index >= item->GetPropertyCount())
        return false;
    uint8_t sub;
    return item->GetPropertyType(index, sub) == kind && (subType < 0 || sub == subType);
}

// Climbs the parents to the item that has none, which may be the item itself. The item must not be
// null.
TQCItem* Topmost(TQCItem* item)
{
    while (item->GetParent())
        item = item->GetParent();
    return item;
}

// Sets the loading bit for the duration, restoring it afterwards.
struct LoadingScope {
    // Remembers whether the bit was already set, so a scope opened on an item that is still
    // loading does not end that state early.
    explicit LoadingScope(TQCItem* item) : Item(item), WasSet(item->GetStateFlags() & isLoading)
    {
        Item->SetStateFlags(Item->GetStateFlags() | isLoading);
    }
    // Also runs when a damaged ID list throws in the middle of a record, so the item does not stay
    // marked as loading.
    ~LoadingScope()
    {
        if (!WasSet)
            Item->SetStateFlags(Item->GetStateFlags() & ~uint32_t(isLoading));
    }
    TQCItem* Item;
    bool WasSet;
};

} // namespace

// An empty function drops the queued records of every kind. Otherwise the function is asked anew
// for each ID, so there is no index to keep up to date and the change callback does nothing.
void TQCObjLinker::ResolveLinks(TQCItem* root, const std::vector<TQCItem*>* extraRoots, const TQCFindItemFunc& find)
{
    if (!find) {
        Clear();
        return;
    }
    Resolve(root, extraRoots, [&](int32_t id) { return find(id, true); }, [](TQCItem*) {});
}

// The index is passed by value and lives for the whole call. Each object link that is set is
// reported back to it, so later look-ups see shortcuts that gained a target during this same run.
void TQCObjLinker::ResolveLinks(TQCItem* root, const std::vector<TQCItem*>* extraRoots, TQCItemIDIndex targets)
{
    Resolve(root, extraRoots, [&](int32_t id) { return targets.Find(id); },
            [&](TQCItem* item) { targets.LinkChanged(item); });
}

// Only object links use the find argument; numeric and binary links are looked up by stored ID in
// indexes made here. These need no change callback, because the object links are not set until the
// other two loops are done. When the root is not a container, numeric and binary records are
// dropped unresolved, while object links are still handled.
template <class Find, class Changed>
void TQCObjLinker::Resolve(TQCItem* root, const std::vector<TQCItem*>* extraRoots, Find&& find, Changed&& changed)
{
    // A destructor does the clearing so that the early return and the exception for a damaged list
    // also leave the queues empty for the next load.
    struct ClearAtEnd {
        TQCObjLinker* Linker;
        ~ClearAtEnd() { Linker->Clear(); }
    } clearAtEnd{this};
    if (!root)
        return;

    if (TQC* rootC = AsContainer(root)) {
        // Each tree is indexed once, on its first look-up.
        TQCItemIDIndex byStoredID(rootC, TQCItemIDIndex::ByStoredID);
        for (const auto& rec : NumericLinks) {
            TQCItem* target = byStoredID.Find(rec.StoredID);
            // The property must be a link stored as an ID number; a record that does not fit, or
            // whose target is missing, leaves the property as it was.
            if (target && PropertyIs(rec.Item, rec.PropertyIndex, ptLink, pstIDNumber))
                rec.Item->SetPropertyNumber(rec.PropertyIndex, target->GetUniqueID());
        }
        // Binary links look in the root's topmost tree, then in the extra roots' trees.
        std::vector<TQCItemIDIndex> trees;
        if (!BinaryLinks.empty()) {
            if (TQC* top = AsContainer(Topmost(root)))
                trees.emplace_back(top, TQCItemIDIndex::ByStoredID);
            if (extraRoots)
                for (TQCItem* extra : *extraRoots)
                    if (TQC* top = extra ? AsContainer(Topmost(extra)) : nullptr)
                        trees.emplace_back(top, TQCItemIDIndex::ByStoredID);
        }
        // Replaces stored IDs in the text by unique IDs and keeps the order. If 12 is found with
        // unique ID 340 and 7 is not found, "12,x,7" becomes "340,x,7": entries that are not
        // numbers or have no match stay as written.
        for (const auto& rec : BinaryLinks) {
            TQStringList entries;
            SplitText(rec.IDList, entries, ',');
            for (auto& entry : entries) {
                int32_t id;
                if (!TryParseInt32(entry, id))
                    continue;
                TQCItem* found = nullptr;
                // The trees are tried in the order they were added, so the root's own tree wins
                // when an extra tree has the same stored ID. An extra tree is indexed only once a
                // search gets that far.
                for (size_t i = 0; i < trees.size() && !found; ++i)
                    found = trees[i].Find(id);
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
            // Runs from the last entry to the first, so "3,5,8" hands SetPropertyList the items
            // for 8, 5 and 3 in that order. An ID without a match goes in as null, so the vector
            // has as many elements as the list has entries.
            for (size_t i = entries.size(); i-- > 0;) {
                int32_t id;
                // Stricter than for binary links: one bad entry ends the whole run. Records
                // handled before it keep their links, and the rest are discarded.
                if (!TryParseInt32(entries[i], id))
                    throw EQSStreamError("Item stream is damaged: the ID list \"" + rec.IDList +
                                         "\" holds an entry that is not a number");
                items.push_back(find(id));
            }
            if (PropertyIs(rec.Item, rec.PropertyIndex, ptList)) {
                rec.Item->SetPropertyList(rec.PropertyIndex, items);
                // Must follow the setter, since the index reads the shortcut's new target from the
                // item.
                changed(rec.Item);
            }
        } else {
            TQCItem* target = find(rec.StoredID);
            if (target && PropertyIs(rec.Item, rec.PropertyIndex, ptLink)) {
                rec.Item->SetPropertyLink(rec.PropertyIndex, target);
                changed(rec.Item);
            }
        }
    }
}

// Ignores null and classes already registered, so the report lists each root once, in order of
// first registration.
void TQCIntegrityChecker::AddRootClass(const TQCItemClass* cls)
{
    if (!cls)
        return;
    for (const TQCItemClass* c : RootClasses)
        if (c == cls)
            return;
    RootClasses.push_back(cls);
}

// ---- the class report --------------------------------------------------------

namespace {

// One walk over the class trees in one of three layouts: names only (Plain), detailed (Full
// without Plain) or captions with counts. Its memory of classes already met spans all roots of the
// walk, so a child class described under an earlier root is only referred to under a later one.
class ReportPass {
public:
    ReportPass(TQStringList& out, bool fullForm, bool plainTree)
        : Out(out), Full(fullForm), Plain(plainTree)
    {
    }

    // Writes the class, then its bridge classes, then its child classes, one level deeper. Bridges
    // already reported are skipped silently, while a child class already reported gets a short
    // line without its subtree.
    void Report(const TQCItemClass* cls, int depth)
    {
        ++Classes;
        Properties += cls->GetPropertyCount();
        // Recorded before descending, so that a class which can hold itself, directly or through
        // others, does not recurse without end.
        Reported.push_back(cls);
        Owners.emplace_back();
        const int bridges = cls->GetBridgeClassCount();
        // Child classes are asked for only when the class is a container class; others count as
        // having none.
        const int children = cls->IsContainerClass() ? cls->GetChildClassCount() : 0;
        if (Plain) {
            Line(depth, cls->GetClassName());
        } else if (Full) {
            std::string parents;
            // Lists the ancestors from the nearest upwards, then adds the fixed tail, so a class A
            // with parent B shows "B->TQObservedItem->TQInterfacedObject".
            for (const TQCItemClass* p = cls->GetParentClass(); p; p = p->GetParentClass())
                parents += std::string(parents.empty() ? "" : "->") + p->GetClassName();
            parents += std::string(parents.empty() ? "" : "->") + "TQObservedItem->TQInterfacedObject";
            Line(depth, std::string(cls->GetClassName()) + "  [" + parents + "]");
            CodeLine(cls, depth + 1);
            TagLine(cls, depth + 1);
        } else {
            std::string text = cls->GetClassCaption() + " (" + std::to_string(cls->GetPropertyCount()) + " Data Fields";
            if (bridges > 0)
                text += ", Extended Nodes=" + std::to_string(bridges);
            if (children > 0)
                text += ", Child Nodes=" + std::to_string(children);
            Line(depth, text + ")");
        }
        if (bridges > 0 && Full && !Plain)
            Line(depth + 1, "Bridges to " + std::to_string(bridges) + " class(es):");
        for (int i = 0; i < bridges; ++i)
            if (const TQCItemClass* b = cls->GetBridgeClass(i); b && IndexOf(b) < 0)
                Report(b, depth + 1);
        if (children == 0)
            return;
        if (Full && !Plain)
            Line(depth + 1, "Supports " + std::to_string(children) + " class(es):");
        for (int i = 0; i < children; ++i) {
            const TQCItemClass* child = cls->GetChildClass(i);
            if (!child)
                continue;
            const int seen = IndexOf(child);
            if (seen < 0) {
                Report(child, depth + 1);
                continue;
            }
            std::string& owners = Owners[static_cast<size_t>(seen)];
            if (Full)
                owners = owners.empty() ? cls->GetClassName() : owners + ", " + cls->GetClassName();
            else if (owners.empty())
                owners = cls->GetClassCaption();
            if (Plain) {
                Line(depth + 1, child->GetClassName());
                continue;
            }
            const int childBridges = child->GetBridgeClassCount();
            if (childBridges > 0)
                Line(depth + 1, Full ? "Bridges to " + std::to_string(childBridges) + " class(es)."
                                     : "Extended Nodes As For " + owners);
            Line(depth + 1, Full ? std::string(child->GetClassName()) + " (as for " + owners + ")"
                                 : child->GetClassCaption());
        }
    }

    // Classes and their properties are counted when described in full, not when a repeat is merely
    // mentioned.
    int Classes = 0;
    int Properties = 0;

private:
    void Line(int depth, const std::string& text) { Out.push_back(std::string(static_cast<size_t>(depth) * 4, ' ') + text); }

    int IndexOf(const TQCItemClass* cls) const
    {
        for (size_t i = 0; i < Reported.size(); ++i)
            if (Reported[i] == cls)
                return static_cast<int>(i);
        return -1;
    }

    // Compares the code with those met earlier in this walk. If two classes both have code 201,
    // the second line is marked and names the first class. A repeated code is reported as a
    // duplicate even when it is 9 or below.
    void CodeLine(const TQCItemClass* cls, int depth)
    {
        const int16_t code = cls->GetClassCode();
        std::string line = "UniqueCode = " + std::to_string(code);
        auto first = std::find_if(Codes.begin(), Codes.end(), [&](const auto& c) { return c.first == code; });
        if (first != Codes.end())
            line = "****" + line + " - DUPLICATE ERROR UniqueCode (" + first->second + ")";
        else if (code > 9)
            line += " - Unique";
        else
            line = "****" + line + " - UniqueCode NOT PROPERLY ASSIGNED";
        // Only the first holder of a code is kept, so a third class with it is also told the name
        // of the first.
        if (first == Codes.end())
            Codes.emplace_back(code, cls->GetClassName());
        Line(depth, line);
    }

    // Collects tags that occur more than once in the class and tags longer than 8 characters. A
    // tag used three times is listed twice as a duplicate, but a long one only once as long.
    void TagLine(const TQCItemClass* cls, int depth)
    {
        const int count = cls->GetPropertyCount();
        std::string line = "Has " + std::to_string(count) + " PPs";
        std::vector<std::string> tags;
        std::string duplicates, longNames;
        for (int i = 0; i < count; ++i) {
            const std::string tag = cls->GetPropertyTag(i);
            if (std::find(tags.begin(), tags.end(), tag) != tags.end()) {
                duplicates += tag + " ";
                continue;
            }
            tags.push_back(tag);
            if (tag.size() > 8)
                longNames += tag + " ";
        }
        if (!duplicates.empty())
            line = "****" + line + " [ DUPLICATES FOUND!!! " + duplicates + "])";
        if (!longNames.empty())
            line = "****" + line + " [ LONG NAMES FOUND! " + longNames + "])";
        Line(depth, line);
    }

    TQStringList& Out;
    bool Full;
    bool Plain;
    std::vector<const TQCItemClass*> Reported;
    // Runs parallel to Reported: both grow together, so an index from IndexOf is valid in either.
    std::vector<std::string> Owners;
    std::vector<std::pair<int16_t, std::string>> Codes;
};

} // namespace

// Replaces the former content of the report. The full form makes two walks, first the plain tree
// of names and then the detailed one; the short form makes only the second walk, in its caption
// layout.
void TQCIntegrityChecker::WriteReport(TQStringList& report, const TQCItemClass* cls, bool fullForm) const
{
    report.clear();
    std::vector<const TQCItemClass*> roots;
    if (cls)
        roots.push_back(cls);
    else
        roots = RootClasses;
    int classes = 0, properties = 0;
    for (int pass = fullForm ? 0 : 1; pass < 2; ++pass) {
        ReportPass p(report, fullForm, pass == 0);
        for (const TQCItemClass* root : roots)
            p.Report(root, 0);
        report.emplace_back();
        // Assigned rather than added up, because both walks visit the same classes and a sum would
        // count them twice.
        classes = p.Classes;
        properties = p.Properties;
    }
    if (fullForm) {
        report.emplace_back();
        report.push_back("Total Classes = " + std::to_string(classes));
        report.push_back("Total Published Properties = " + std::to_string(properties));
    }
}
