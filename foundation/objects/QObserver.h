#pragma once
// Observed items and the process-wide observer registry: change flags, update
// counts that collapse notifications, muting, and subscriptions whose
// removal is deferred while a delivery is under way.
#include "foundation/base/QInterfaced.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// Change flags handed to every notification and matched against masks.
using TQCChangeFlags = uint32_t;
enum : TQCChangeFlags {
    cfCaption = 1,
    cfValue = 2,
    cfChildRemoved = 4,
    cfChildAdded = 8,
    cfChildCreated = cfChildAdded | cfValue,
    cfDestroying = 32,
    cfMapObjectContent = 64,
    cfOrder = 128,
    cfSelected = 256,
    cfExpanded = 512,
    cfLoaded = 1024,
    cfInfoText = 2048,
    // What a change to a map object's look posts: its content and its value.
    cfDrawing = cfMapObjectContent | cfValue,
};

class TQObservedItem;
class TQObserverItem;
class TQObserverManager;

// A subscriber's callback: (observed item, originator, flags & mask).
// Identity is the observer plus Key: two handlers with the same key on the
// same observer are one subscription. An empty Call is never called.
struct TQObserverHandler {
    std::function<void(TQObservedItem*, TQObservedItem*, TQCChangeFlags)> Call;
    std::string Key;

    TQObserverHandler() = default;
    TQObserverHandler(std::function<void(TQObservedItem*, TQObservedItem*, TQCChangeFlags)> call,
                      std::string key)
        : Call(std::move(call)), Key(std::move(key)) {}

    // A member function of the observer; the key is the member function.
    template <class T>
    static TQObserverHandler Method(T* object,
                                    void (T::*method)(TQObservedItem*, TQObservedItem*, TQCChangeFlags))
    {
        std::string key(sizeof(method) + 1, '\0');
        key[0] = 'M';
        std::memcpy(key.data() + 1, &method, sizeof(method));
        key += typeid(T).name();
        return TQObserverHandler(
            [object, method](TQObservedItem* item, TQObservedItem* origin, TQCChangeFlags flags) {
                (object->*method)(item, origin, flags);
            },
            std::move(key));
    }
};

class TQObservedItem : public TQInterfacedObject {
public:
    TQObservedItem();
    ~TQObservedItem() override;

    virtual void SetNotifyDisabled(bool value);
    bool GetNotifyDisabled() const { return NotifyDisabled; }
    virtual std::string GetDisplayName() const;
    virtual void SetDisplayName(const std::string& name) = 0;
    virtual void BeginUpdate();
    virtual void EndUpdate(bool propagate);
    virtual void Notify(TQObservedItem* originator, TQCChangeFlags flags, bool propagate);

    int32_t GetUpdateCount() const { return UpdateCount; }
    void SetUpdateCount(int32_t value) { UpdateCount = value < 0 ? 0 : value; }
    TQCChangeFlags GetPendingFlags() const { return PendingFlags; }
    TQObserverItem* GetObserverItem() const { return ObserverItem; }
    // How many Notify calls are under way on the calling thread.
    static int GetNotifyDepth();

protected:
    // The item that hears this item's changes next (its parent container).
    virtual TQObservedItem* GetNotifyParent() const { return nullptr; }
    // Delivers the destroying flag once, before the item goes.
    void NotifyDestroying();

    bool NotifyDisabled = false;
    int32_t UpdateCount = 0;
    TQCChangeFlags PendingFlags = 0;

private:
    friend class TQObserverItem;
    friend class TQObserverManager;
    TQObserverItem* ObserverItem = nullptr;
    bool DestroyingNotified = false;
};

// One subscription.
struct TQObserverItemData {
    bool AnyOriginator = false;
    TQCChangeFlags Mask = 0;
    const void* Observer = nullptr;
    TQObserverHandler Handler;
    TQObserverItem* Owner = nullptr;
    // Set when the observer went away during a delivery: never called
    // again, removed when the delivery ends.
    bool Dead = false;
};

// The subscriptions to one observed item, in subscription order.
class TQObserverItem : public TQInterfacedObject {
public:
    TQObserverItem(TQObservedItem* item, TQObserverManager* manager);
    ~TQObserverItem() override;

    int AddSubscription(const void* observer, TQCChangeFlags mask, TQObserverHandler handler,
                        bool anyOriginator);
    int IndexOfSubscription(const void* observer, const TQObserverHandler& handler) const;
    bool RemoveSubscription(const void* observer, const TQObserverHandler& handler);
    bool RemoveObserver(const void* observer);
    // Answers false when the observed item was destroyed during the delivery.
    bool Dispatch(TQObservedItem* originator, TQCChangeFlags flags);
    void Clear();

    TQObservedItem* GetItem() const { return Item; }
    int GetCount() const { return static_cast<int>(Entries.size()); }
    const TQObserverItemData& GetEntry(int index) const { return *Entries.at(index); }

private:
    friend class TQObserverManager;
    friend class TQObservedItem;
    void PurgeDead();

    TQObservedItem* Item;
    TQObserverManager* Manager;
    std::vector<std::unique_ptr<TQObserverItemData>> Entries;
    int Dispatching = 0;
    int RegistryIndex = -1; // position in the manager's list, -1 when out of it
};

struct TQQueuedDeregisterItem {
    const void* Observer = nullptr;
    TQObservedItem* Item = nullptr;
    TQObserverHandler Handler;
};

class TQObserverManager : public TQInterfacedObject {
public:
    // Request 0 get, 1 create on first use, 2 forget; ReleaseInstance frees it.
    static TQObserverManager* AccessInstance(int request);
    static TQObserverManager* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TQObserverManager() = default;
    ~TQObserverManager() override;

    TQObserverItem* Subscribe(const void* observer, TQObservedItem* item, TQObserverHandler handler,
                              TQCChangeFlags mask, bool anyOriginator);
    TQObserverItem* Unsubscribe(const void* observer, TQObservedItem* item,
                                const TQObserverHandler& handler);
    // Removes every subscription of the observer. During a delivery its
    // entries are silenced at once and removed when the delivery ends, so a
    // destroyed observer is never called.
    void UnsubscribeAll(const void* observer);
    virtual void NotifyObservers(TQObservedItem* item, TQCChangeFlags flags);

    void BeginDispatch();
    virtual void EndDispatch();
    int32_t GetDispatchDepth() const { return DispatchDepth; }

    TQObserverItem* FindObserverItem(const TQObservedItem* item) const;
    void RemoveObserverItem(TQObserverItem* list);
    void Clear();
    int GetListCount() const { return static_cast<int>(Lists.size()); }
    int GetQueuedCount() const { return static_cast<int>(Queue.size()); }

private:
    friend class TQObserverItem;
    friend class TQObservedItem;
    void QueueUnsubscribe(const void* observer, TQObservedItem* item, const TQObserverHandler& handler);
    void DropQueuedUnsubscription(const void* observer, TQObservedItem* item,
                                  const TQObserverHandler& handler);
    void ApplyQueuedUnsubscriptions();
    // Unsubscribes through the item's own list; the item must be alive.
    TQObserverItem* UnsubscribeNow(const void* observer, TQObserverItem* list, const TQObserverHandler& handler);
    // Called by an item as it goes: the list is freed now, or when the
    // delivery that is walking it ends.
    void ReleaseObserverItem(TQObserverItem* list);

    std::vector<TQObserverItem*> Lists; // owned
    std::vector<TQQueuedDeregisterItem> Queue;
    std::vector<TQObserverItem*> Orphans; // lists whose item went during their delivery
    int32_t DispatchDepth = 0;
};
