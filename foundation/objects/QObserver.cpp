/*
 * Delivers change notices from observed items to their subscribers. A notice enters at Notify,
 * which either holds it while an update is open or hands it to the item's subscription list
 * through Dispatch and then to the notify parent. The manager owns the lists and counts deliveries
 * in DispatchDepth; removals asked for meanwhile wait in a queue or as dead entries. Since a
 * handler may destroy the item it was called for, Dispatch answers whether that item survived, and
 * Notify must return at once when it did not.
 */
#include "foundation/objects/QObserver.h"

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"

#include <algorithm>

// ---- TQObservedItem ---------------------------------------------------------

namespace {

// The Notify calls under way on this thread, innermost first. A handler
// anywhere up a chain may destroy the item being notified; its destructor
// marks that item's calls so that they return without touching it again.
// The stack belongs to the thread, not to the item, so that each call
// unlinks its own frame however it ends (a destroyed item, a handler's
// exception), and no item ever holds the address of a call's frame.
struct NotifyFrame {
    const TQObservedItem* Item;
    NotifyFrame* Outer;
    bool Destroyed = false;
};
thread_local NotifyFrame* tNotifyFrames = nullptr;

class NotifyFrameScope {
public:
    explicit NotifyFrameScope(const TQObservedItem* item) : Frame{item, tNotifyFrames} { tNotifyFrames = &Frame; }
    ~NotifyFrameScope() { tNotifyFrames = Frame.Outer; }
    // The thread's stack points at the Frame inside this object, so a copy would unlink the same
    // frame twice.
    NotifyFrameScope(const NotifyFrameScope&) = delete;
    NotifyFrameScope& operator=(const NotifyFrameScope&) = delete;
    bool ItemDestroyed() const { return Frame.Destroyed; }

private:
    NotifyFrame Frame;
};

} // namespace

TQObservedItem::TQObservedItem() = default;

// The destroying notice goes out first, while the subscription list is still attached. From here
// virtual calls resolve to this class's own versions, so a derived class whose overrides matter
// has to call NotifyDestroying in its own destructor.
TQObservedItem::~TQObservedItem()
{
    NotifyDestroying();
    // One item can have several calls under way, for example when a handler notifies it again, so
    // the walk covers the whole stack and does not stop at the first match.
    for (NotifyFrame* frame = tNotifyFrames; frame; frame = frame->Outer)
        if (frame->Item == this)
            frame->Destroyed = true;
    if (ObserverItem)
        ObserverItem->Manager->ReleaseObserverItem(ObserverItem);
}

// Frames of all items count: with nothing else under way, a child's notice that has climbed to its
// parent gives a depth of 2 in the parent's handlers.
int TQObservedItem::GetNotifyDepth()
{
    int depth = 0;
    for (const NotifyFrame* frame = tNotifyFrames; frame; frame = frame->Outer)
        ++depth;
    return depth;
}

void TQObservedItem::NotifyDestroying()
{
    if (DestroyingNotified)
        return;
    // Set before the call, so that a handler leading back here, or the base destructor after an
    // earlier call, sends no second notice.
    DestroyingNotified = true;
    Notify(this, cfDestroying, false);
}

void TQObservedItem::SetNotifyDisabled(bool value) { NotifyDisabled = value; }

std::string TQObservedItem::GetDisplayName() const { return "Observed Item"; }

void TQObservedItem::BeginUpdate()
{
    if (!NotifyDisabled)
        ++UpdateCount;
}

void TQObservedItem::EndUpdate(bool propagate)
{
    if (UpdateCount > 0)
        --UpdateCount;
    // The gathered flags go out as one notice when the last open update closes. Example: two
    // nested BeginUpdate calls with changes of cfCaption (1) and cfValue (2) give a single Notify
    // with 3 at the second EndUpdate. With nothing gathered, Notify receives 0 and returns.
    if (!NotifyDisabled && UpdateCount == 0)
        Notify(this, PendingFlags, propagate);
}

void TQObservedItem::Notify(TQObservedItem* originator, TQCChangeFlags flags, bool propagate)
{
    // The signed reading drops a value with the top bit set as well as 0.
    if (static_cast<int32_t>(flags) <= 0)
        return;
    // Handlers run below may destroy this item (directly or with an
    // ancestor); the frame tells us so once they return.
    const NotifyFrameScope scope(this);
    if (flags & cfDestroying) {
        // The destroying notice reaches the item's own subscribers whatever
        // the update count and the mute say, and never climbs.
        if (ObserverItem && !ObserverItem->Dispatch(originator, flags))
            return; // a handler destroyed the item
        // Other flags sent along go on under the normal rules: 34 leaves cfValue (2), while a
        // plain 32 leaves 0 and ends here.
        flags &= ~TQCChangeFlags(cfDestroying);
        if (flags == 0)
            return;
    }
    if (UpdateCount == 0) {
        if (!NotifyDisabled) {
            if (ObserverItem && !ObserverItem->Dispatch(originator, flags))
                return; // a handler destroyed the item
            if (TQObservedItem* parent = GetNotifyParent()) {
                if (propagate) {
                    parent->Notify(originator, flags, true);
                    if (scope.ItemDestroyed())
                        return; // a handler up the chain destroyed this item
                } else {
                    // Without propagation the parent is not notified now; the flags wait for the
                    // parent's own EndUpdate to send them.
                    parent->PendingFlags |= flags;
                }
            }
        }
        // Reached when muted too: muting discards the item's own flags and does not postpone them.
        if (originator == this)
            PendingFlags = 0;
    } else if (originator == this) {
        PendingFlags |= flags;
    }
}

// ---- TQObserverItem ---------------------------------------------------------

TQObserverItem::TQObserverItem(TQObservedItem* item, TQObserverManager* manager)
    : Item(item), Manager(manager)
{
}

TQObserverItem::~TQObserverItem() = default;

// Dead entries do not match, so an observer removed during a delivery can subscribe again and gets
// a fresh entry. A handler with an empty Call never matches, so it is not recognised as a
// duplicate and RemoveSubscription cannot find it; RemoveObserver can.
int TQObserverItem::IndexOfSubscription(const void* observer, const TQObserverHandler& handler) const
{
    if (!handler.Call)
        return -1;
    for (size_t i = 0; i < Entries.size(); ++i) {
        const auto& e = *Entries[i];
        if (!e.Dead && e.Observer == observer && e.Handler.Key == handler.Key)
            return static_cast<int>(i);
    }
    return -1;
}

int TQObserverItem::AddSubscription(const void* observer, TQCChangeFlags mask,
                                    TQObserverHandler handler, bool anyOriginator)
{
    // The existing entry keeps its mask and originator setting. Subscribing again also cancels a
    // queued removal, which would otherwise take the entry out once the delivery ends.
    if (IndexOfSubscription(observer, handler) >= 0) {
        Manager->DropQueuedUnsubscription(observer, Item, handler);
        return -1;
    }
    auto entry = std::make_unique<TQObserverItemData>();
    entry->AnyOriginator = anyOriginator;
    entry->Mask = mask;
    entry->Observer = observer;
    entry->Handler = std::move(handler);
    entry->Owner = this;
    Entries.push_back(std::move(entry));
    return static_cast<int>(Entries.size()) - 1;
}

bool TQObserverItem::RemoveSubscription(const void* observer, const TQObserverHandler& handler)
{
    int index = IndexOfSubscription(observer, handler);
    if (index < 0)
        return false;
    // Erasing now would shift the entries under the index loop in Dispatch.
    if (Dispatching > 0)
        Entries[index]->Dead = true; // removed when the delivery ends
    else
        Entries.erase(Entries.begin() + index);
    return true;
}

bool TQObserverItem::RemoveObserver(const void* observer)
{
    bool removed = false;
    // Runs backwards, so an erase moves only entries already looked at.
    for (size_t i = Entries.size(); i-- > 0;) {
        if (Entries[i]->Observer == observer && !Entries[i]->Dead) {
            if (Dispatching > 0)
                Entries[i]->Dead = true;
            else
                Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    return removed;
}

void TQObserverItem::PurgeDead()
{
    if (Dispatching > 0)
        return;
    Entries.erase(std::remove_if(Entries.begin(), Entries.end(), [](const auto& e) { return e->Dead; }),
                  Entries.end());
}

void TQObserverItem::Clear()
{
    if (Dispatching > 0) {
        // A delivery is walking the entries: silence them now, remove them when it ends.
        for (auto& e : Entries)
            e->Dead = true;
        return;
    }
    Entries.clear();
}

bool TQObserverItem::Dispatch(TQObservedItem* originator, TQCChangeFlags flags)
{
    if (Entries.empty())
        return true;
    TQObserverManager* manager = Manager;
    manager->BeginDispatch();
    ++Dispatching;
    auto finish = [this, manager] {
        // The count must fall before EndDispatch runs, because PurgeDead and RemoveSubscription
        // erase entries only when it is 0.
        --Dispatching;
        const bool alive = Item != nullptr;
        // With nested deliveries of one list, the inner ones only answer false; the outermost
        // frees the list.
        const bool orphaned = !alive && Dispatching == 0;
        if (orphaned)
            manager->Orphans.erase(std::remove(manager->Orphans.begin(), manager->Orphans.end(), this),
                                   manager->Orphans.end());
        manager->EndDispatch();
        if (orphaned)
            delete this;
        return alive;
    };
    try {
        // Entries added by a handler land behind this count and first hear the next notice. Those
        // below it stay in place, since nothing is erased while Dispatching is above 0.
        const size_t count = Entries.size();
        for (size_t i = 0; i < count && Item != nullptr; ++i) {
            TQObserverItemData* e = Entries[i].get();
            if (e->Dead || !e->Handler.Call)
                continue;
            // The handler sees only the flags it asked for: cfChildCreated (10) against a mask of
            // cfValue (2) arrives as 2. Without AnyOriginator, a notice that climbed from a child
            // is passed over.
            const TQCChangeFlags masked = flags & e->Mask;
            if (static_cast<int32_t>(masked) > 0 && (originator == Item || e->AnyOriginator))
                e->Handler.Call(Item, originator, masked);
        }
    } catch (...) {
        // Both counts must drop on this path too, or later removals would stay deferred forever.
        finish();
        throw;
    }
    return finish();
}

// ---- TQObserverManager ------------------------------------------------------

TQObserverManager* TQObserverManager::AccessInstance(int request)
{
    static TQObserverManager* instance = nullptr;
    return AccessInstanceOf(instance, request);
}

void TQObserverManager::ReleaseInstance()
{
    TQObserverManager* instance = AccessInstance(0);
    // Forgotten before the delete, so the destructor no longer finds itself registered; it clears
    // the registration itself only when the instance is destroyed directly.
    AccessInstance(2);
    delete instance;
}

TQObserverManager::~TQObserverManager()
{
    if (AccessInstance(0) == this)
        AccessInstance(2);
    DispatchDepth = 0;
    ApplyQueuedUnsubscriptions();
    Clear();
}

TQObserverItem* TQObserverManager::FindObserverItem(const TQObservedItem* item) const
{
    // Compares addresses and never reads through the item, so it may be asked about an item
    // already destroyed.
    for (TQObserverItem* list : Lists)
        if (list->Item == item)
            return list;
    return nullptr;
}

TQObserverItem* TQObserverManager::Subscribe(const void* observer, TQObservedItem* item,
                                             TQObserverHandler handler, TQCChangeFlags mask,
                                             bool anyOriginator)
{
    if (!item)
        return nullptr;
    TQObserverItem* list = item->ObserverItem;
    // An item gets its list with its first subscription and keeps it even when the last entry is
    // removed.
    if (!list) {
        list = new TQObserverItem(item, this);
        list->RegistryIndex = static_cast<int>(Lists.size());
        Lists.push_back(list);
        item->ObserverItem = list;
    }
    list->AddSubscription(observer, mask, std::move(handler), anyOriginator);
    return list;
}

TQObserverItem* TQObserverManager::Unsubscribe(const void* observer, TQObservedItem* item,
                                               const TQObserverHandler& handler)
{
    // The test covers a delivery of any item, not just this one. Until the outermost delivery
    // ends, the handler can still be called; UnsubscribeAll silences at once.
    if (DispatchDepth > 0) {
        QueueUnsubscribe(observer, item, handler);
        return nullptr;
    }
    return UnsubscribeNow(observer, item ? item->ObserverItem : nullptr, handler);
}

TQObserverItem* TQObserverManager::UnsubscribeNow(const void* observer, TQObserverItem* list,
                                                  const TQObserverHandler& handler)
{
    if (list)
        list->RemoveSubscription(observer, handler);
    return list;
}

void TQObserverManager::UnsubscribeAll(const void* observer)
{
    for (TQObserverItem* list : Lists)
        list->RemoveObserver(observer);
    for (TQObserverItem* list : Orphans)
        list->RemoveObserver(observer);
}

// Goes straight to the subscribers: update count and muting are not consulted, and nothing climbs
// to the parent.
void TQObserverManager::NotifyObservers(TQObservedItem* item, TQCChangeFlags flags)
{
    if (TQObserverItem* list = FindObserverItem(item))
        list->Dispatch(item, flags);
}

void TQObserverManager::BeginDispatch() { ++DispatchDepth; }

void TQObserverManager::EndDispatch()
{
    if (DispatchDepth > 0)
        --DispatchDepth;
    // Only the outermost delivery cleans up; by then no list is being walked.
    if (DispatchDepth == 0) {
        ApplyQueuedUnsubscriptions();
        for (TQObserverItem* list : Lists)
            list->PurgeDead();
    }
}

void TQObserverManager::QueueUnsubscribe(const void* observer, TQObservedItem* item,
                                         const TQObserverHandler& handler)
{
    Queue.push_back(TQQueuedDeregisterItem{observer, item, handler});
}

void TQObserverManager::DropQueuedUnsubscription(const void* observer, TQObservedItem* item,
                                                 const TQObserverHandler& handler)
{
    Queue.erase(std::remove_if(Queue.begin(), Queue.end(),
                               [&](const TQQueuedDeregisterItem& q) {
                                   return q.Observer == observer && q.Item == item &&
                                          q.Handler.Key == handler.Key;
                               }),
                Queue.end());
}

void TQObserverManager::ApplyQueuedUnsubscriptions()
{
    while (!Queue.empty()) {
        std::vector<TQQueuedDeregisterItem> queue;
        // Swapped out first, so a removal queued while these are applied goes to the emptied Queue
        // and is taken by the next pass.
        queue.swap(Queue);
        // A queued item may be gone by now: its list is looked up, never the item.
        for (const auto& q : queue)
            UnsubscribeNow(q.Observer, FindObserverItem(q.Item), q.Handler);
    }
}

void TQObserverManager::RemoveObserverItem(TQObserverItem* list)
{
    // The registry's order means nothing: the last list takes the place.
    const int at = list->RegistryIndex;
    if (at < 0 || at >= static_cast<int>(Lists.size()) || Lists[static_cast<size_t>(at)] != list)
        return;
    Lists[static_cast<size_t>(at)] = Lists.back();
    Lists[static_cast<size_t>(at)]->RegistryIndex = at;
    Lists.pop_back();
    // Must come last: when the list is itself the last one, the move above writes its old index
    // back into it.
    list->RegistryIndex = -1;
}

void TQObserverManager::ReleaseObserverItem(TQObserverItem* list)
{
    RemoveObserverItem(list);
    if (list->Item)
        list->Item->ObserverItem = nullptr;
    // The null Item is what stops a running Dispatch loop and makes it answer false.
    list->Item = nullptr;
    if (list->Dispatching > 0)
        Orphans.push_back(list); // freed when its own delivery ends
    else
        delete list;
}

// Items may outlive the manager, so each one's pointer to its list is reset before the list goes.
void TQObserverManager::Clear()
{
    std::vector<TQObserverItem*> lists;
    lists.swap(Lists);
    for (TQObserverItem* list : lists) {
        if (list->Item)
            list->Item->ObserverItem = nullptr;
        list->Item = nullptr;
        if (list->Dispatching > 0)
            Orphans.push_back(list);
        else
            delete list;
    }
}
