#pragma once
// Link fix-up after loading: the unpacker records every reference between
// items here, and whoever started the unpacking resolves them once the whole
// tree exists. Also the report of the registered item class trees.
#include "foundation/base/QStrUtils.h"

#include <cstdint>
#include <functional>
#include <string>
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

// By the unique ID: for trees loaded with their own IDs.
TQCFindItemFunc FindByUniqueIDIn(TQCItem* root);
// By the stored ID: for trees unpacked with new IDs (clone, paste), so that
// links reach the copies rather than the items they were copied from.
TQCFindItemFunc FindByStoredIDIn(TQCItem* root);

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

    const std::vector<TQCObjLinkerItem>& GetObjectLinks() const { return ObjectLinks; }
    const std::vector<TQCObjLinkerItem>& GetNumericLinks() const { return NumericLinks; }
    const std::vector<TQCObjLinkerItem>& GetBinaryLinks() const { return BinaryLinks; }

private:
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
