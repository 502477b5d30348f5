#pragma once
// Unique IDs (a persistent and a session counter that loaded IDs raise) and
// the registry of item classes, with the class look-up by class code.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/base/QStrUtils.h"

class TQCItemClass;

class TQUniqueIDManager {
public:
    // Request 0 get, 1 create on first use, 2 forget; ReleaseInstance frees it.
    static TQUniqueIDManager* AccessInstance(int request);
    static TQUniqueIDManager* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    // The next ID of each kind. Raises EQSError once the 32-bit range is
    // used up rather than handing out an ID that may collide.
    int32_t NextSessionID();
    int32_t NextPersistentID();
    // Keeps the counter above a loaded ID.
    void RaiseSessionID(int32_t id);
    void RaisePersistentID(int32_t id);
    void SetPersistentCounter(int64_t value) { PersistentCounter = value; }
    void SetSessionCounter(int64_t value) { SessionCounter = value; }
    // The next ID that would be issued (2147483648 when the range is used up).
    int64_t GetSessionCounter() const { return SessionCounter; }
    int64_t GetPersistentCounter() const { return PersistentCounter; }

private:
    // Held wider than the IDs so that raising past the last ID cannot wrap.
    int64_t SessionCounter = 0;
    int64_t PersistentCounter = 0;
};

struct TQClassManagerEntry {
    const TQCItemClass* Class = nullptr;
    uint32_t Categories = 0;
};

// A line of a class list: the caption and the class.
using TQClassLines = std::vector<std::pair<std::string, const TQCItemClass*>>;

class TQClassManager {
public:
    // Request 0 get, 1 create on first use (as a TQCClassManager), 2 forget;
    // ReleaseInstance frees it.
    static TQClassManager* AccessInstance(int request);
    static TQClassManager* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    virtual ~TQClassManager() = default;
    int RegisterClass(const TQCItemClass* cls, uint32_t categories);
    int IndexOfClass(const TQCItemClass* cls) const;
    int GetCount() const { return static_cast<int>(Entries.size()); }
    const TQClassManagerEntry& GetEntry(int index) const { return Entries.at(static_cast<size_t>(index)); }
    void FillClassList(TQClassLines& list, bool allClasses, uint32_t mask) const;
    void Sort(bool byCaption);
    void Clear() { Entries.clear(); }

protected:
    std::vector<TQClassManagerEntry> Entries;
};

class TQCClassManager : public TQClassManager {
public:
    static TQCClassManager* Instance() { return static_cast<TQCClassManager*>(TQClassManager::Instance()); }
    const TQCItemClass* FindClassByCode(int16_t code) const;
};

// Registers each data-root class with its categories, then, recursively,
// its bridge classes and allowed child classes whose class code this pass
// has not registered yet; for each child class also its ancestors that carry
// categories. The application controller runs it at start-up.
void RegisterItemClassTree(TQClassManager& classes, const std::vector<const TQCItemClass*>& rootClasses);

// Owns string lists handed to it; nothing in the program fills it yet.
class TQStrListManager {
public:
    static TQStrListManager* AccessInstance(int request);
    static TQStrListManager* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    TQStringList* Add(std::unique_ptr<TQStringList> list);
    int GetCount() const { return static_cast<int>(Lists.size()); }
    void Clear() { Lists.clear(); }

private:
    std::vector<std::unique_ptr<TQStringList>> Lists;
};
