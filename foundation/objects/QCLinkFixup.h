#pragma once
// Link fix-up after loading: the unpacker records every reference between
// items here, and whoever started the unpacking resolves them once the whole
// tree exists. Also the report of the registered item class trees.
#include "foundation/base/QStrUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TQCItem;
class TQCItemClass;

struct TQCObjLinkerItem {
    int32_t StoredID = -1;
    std::string IDList;
    TQCItem* Item = nullptr;
    int32_t PropertyIndex = -1;
};

// Finds the item an ID read from the stream stands for (recursive search).
using TQCFindItemFunc = std::function<TQCItem*(int32_t id, bool recursive)>;

// The items of a tree by ID, answering what the tree's own recursive search
// answers (TQC::FindItemByID without bridges and links, or
// TQC::FindItemByStoredID): the root by its own ID, then the items below it
// in pre-order, each by its ID or, for a shortcut, by its target's. Built on
// first use and then asked once per link, so that a load of n links into a
// tree of m items costs n + m steps instead of n times m.
class TQCItemIDIndex {
public:
    enum TKey { ByUniqueID, ByStoredID };
    TQCItemIDIndex(TQCItem* root, TKey key) : Root(root), Key(key) {}

    TQCItem* Find(int32_t id);
    // A link of the item was just set: when it is a shortcut of the tree, it
    // may now stand for another target.
    void LinkChanged(TQCItem* item);
    TQCItem* GetRoot() const { return Root; }
    TKey GetKey() const { return Key; }

private:
    struct Entry {
        size_t Position;
        TQCItem* Item;
    };
    int32_t KeyOf(const TQCItem* item) const;
    void Build();

    TQCItem* Root;
    TKey Key;
    bool Built = false;
    // The first item (in search order) with each ID.
    std::unordered_map<int32_t, Entry> Items;
    // The shortcuts by their target's ID, in search order; entries whose
    // shortcut has since changed target are skipped when met.
    std::unordered_map<int32_t, std::vector<Entry>> Shortcuts;
    std::unordered_map<const TQCItem*, size_t> ShortcutPositions;
};

// By the unique ID: for trees loaded with their own IDs.
TQCItemIDIndex FindByUniqueIDIn(TQCItem* root);
// By the stored ID: for trees unpacked with new IDs (clone, paste), so that
// links reach the copies rather than the items they were copied from.
TQCItemIDIndex FindByStoredIDIn(TQCItem* root);

class TQCObjLinker {
public:
    // Request 0 get, 1 create on first use, 2 forget; ReleaseInstance frees it.
    static TQCObjLinker* AccessInstance(int request);
    static TQCObjLinker* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    void AddLink(TQCItem* item, int32_t propertyIndex, const std::string& idList, int32_t storedID);
    void AddNumericLink(TQCItem* item, int32_t propertyIndex, const std::string& idList, int32_t storedID);
    void AddBinaryLinks(TQCItem* item, int32_t propertyIndex, const std::string& idList, int32_t storedID);
    void Clear();
    // Resolves every record, then clears them all (also on error). Without
    // a find function nothing is resolved. An ID list entry that is not an
    // integer raises EQSStreamError (a damaged stream).
    void ResolveLinks(TQCItem* root, const std::vector<TQCItem*>* extraRoots, const TQCFindItemFunc& find);
    // The same with the targets looked up in an index of the root's tree.
    void ResolveLinks(TQCItem* root, const std::vector<TQCItem*>* extraRoots, TQCItemIDIndex targets);

    const std::vector<TQCObjLinkerItem>& GetObjectLinks() const { return ObjectLinks; }
    const std::vector<TQCObjLinkerItem>& GetNumericLinks() const { return NumericLinks; }
    const std::vector<TQCObjLinkerItem>& GetBinaryLinks() const { return BinaryLinks; }

private:
    template <class Find, class Changed>
    void Resolve(TQCItem* root, const std::vector<TQCItem*>* extraRoots, Find&& find, Changed&& changed);

    std::vector<TQCObjLinkerItem> ObjectLinks;
    std::vector<TQCObjLinkerItem> NumericLinks;
    std::vector<TQCObjLinkerItem> BinaryLinks;
};

// The report of the item classes that data roots may hold.
class TQCIntegrityChecker {
public:
    void AddRootClass(const TQCItemClass* cls);
    int GetRootClassCount() const { return static_cast<int>(RootClasses.size()); }
    // The report of one class tree, or of every root class when none is given.
    void WriteReport(TQStringList& report, const TQCItemClass* cls, bool fullForm) const;

private:
    std::vector<const TQCItemClass*> RootClasses;
};

// Reads a decimal 32-bit integer (optional sign, nothing else); false when
// the text is not one.
bool TryParseInt32(const std::string& text, int32_t& value);
