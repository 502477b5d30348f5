/*
 * Tests how changes to items reach their observers: which subscribers hear a change, how updates
 * collect several changes into one, and what happens when a handler alters the registry or
 * destroys items while a delivery is running. Each test attaches Listener objects to items through
 * Watch, causes a change, and then examines the listeners' logs. A change is delivered at the item
 * where it began and then climbs to its containers. The OnHear hook runs inside the delivery,
 * which is how tests unsubscribe, delete or throw at that moment. Dispatch and notify depths are
 * expected to be back at 0 afterwards, also after an exception.
 */
#include "foundation/objects/QObserver.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// One notification as a handler received it. Origin is the item where the change began, which
// differs from the watched item when the change climbed up from a child.
struct Heard {
    TQObservedItem* Item;
    TQObservedItem* Origin;
    TQCChangeFlags Flags;
};

// An observer that records what it hears.
struct Listener {
    // Observers leave the registry as they go.
    ~Listener()
    {
        // The null check covers a listener that outlives the manager, in which case there is
        // nothing left to unsubscribe from.
        if (TQObserverManager* m = TQObserverManager::AccessInstance(0))
            m->UnsubscribeAll(this);
    }
    std::vector<Heard> Log;
    // Optional action run within the handler. The log entry is already made when it starts, so the
    // call is recorded even if the action throws.
    std::function<void()> OnHear;
    void Hear(TQObservedItem* item, TQObservedItem* origin, TQCChangeFlags flags)
    {
        Log.push_back({item, origin, flags});
        if (OnHear)
            OnHear();
    }
    // Builds a new handler value on each call. Unsubscribing with such a value finds the earlier
    // subscription, so handlers match by object and method, not by identity.
    TQObserverHandler Handler() { return TQObserverHandler::Method(this, &Listener::Hear); }
};

class QObserverTest : public ::testing::Test {
protected:
    void SetUp() override { Manager = TQObserverManager::Instance(); }
    void TearDown() override { TQObserverManager::ReleaseInstance(); }
    // By default a listener hears every flag, including changes that began in items below the
    // watched one. Passing false for the last argument limits it to changes of the item itself.
    void Watch(Listener& l, TQObservedItem* item, TQCChangeFlags mask = 0xFFFFFFFF, bool any = true)
    {
        Manager->Subscribe(&l, item, l.Handler(), mask, any);
    }
    TQObserverManager* Manager = nullptr;
};

TEST_F(QObserverTest, AccessFunctionRefusesUnknownRequests)
{
    // Request 0 returns the manager that SetUp obtained; the other numbers tried here are refused
    // with an error that names them.
    EXPECT_EQ(TQObserverManager::AccessInstance(0), Manager);
    EXPECT_THROW(TQObserverManager::AccessInstance(3), EQSError);
    try {
        TQObserverManager::AccessInstance(7);
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Illegal request 7 in AccessInstance");
    }
}

TEST_F(QObserverTest, MaskAndOriginatorSelectWhatASubscriberHears)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    TQCItem* child = root->CreateChild(0, -1, false);
    Listener own, any;
    Watch(own, root.get(), cfValue, false);
    Watch(any, root.get(), 0xFFFFFFFF, true);
    child->SetDisplayName("renamed");
    // Excluded on two counts: the change is a caption change, outside the mask, and it began in
    // the child.
    EXPECT_TRUE(own.Log.empty());
    ASSERT_EQ(any.Log.size(), 1u);
    EXPECT_EQ(any.Log[0].Origin, child);
    EXPECT_EQ(any.Log[0].Flags, cfCaption);
    root->Notify(root.get(), cfValue | cfCaption, true);
    ASSERT_EQ(own.Log.size(), 1u);
    // The notification carried two flags, but a subscriber is handed only those in its mask.
    EXPECT_EQ(own.Log[0].Flags, cfValue);
}

TEST_F(QObserverTest, UpdateCollapsesChangesIntoOneNotification)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    // Ownership leaves the smart pointer here so that the typed pointer can be kept, and passes to
    // the container in the next statement.
    auto* item = static_cast<TTestItem*>(NewItem<TTestItem>().release());
    root->AdoptChild(std::unique_ptr<TQCItem>(item));
    Listener onItem, onRoot;
    Watch(onItem, item);
    Watch(onRoot, root.get());
    // From here on changes are only gathered as pending flags, until the matching EndUpdate.
    item->BeginUpdate();
    item->SetPropertyString(TTestItem::piS, "a");
    item->SetPropertyString(TTestItem::piS, "b");
    item->SetPropertyBoolean(TTestItem::piB, true);
    item->SetDisplayName("x");
    EXPECT_TRUE(onItem.Log.empty());
    item->EndUpdate(true);
    ASSERT_EQ(onItem.Log.size(), 1u);
    // Two string changes, a Boolean and a name change arrive as one call whose flags are the union
    // of the four.
    EXPECT_EQ(onItem.Log[0].Flags, cfValue | cfCaption);
    ASSERT_EQ(onRoot.Log.size(), 1u);
    EXPECT_EQ(onRoot.Log[0].Flags, cfValue | cfCaption);
    // Ending again with a count of 0 reports the (empty) pending flags: nothing.
    item->EndUpdate(true);
    EXPECT_EQ(onItem.Log.size(), 1u);
    // The surplus EndUpdate must not take the count below 0, or the next BeginUpdate would not
    // hold anything back.
    EXPECT_EQ(item->GetUpdateCount(), 0);
}

TEST_F(QObserverTest, ContainerUpdateReportsOnceWithTheUnionOfItsChildren)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto* a = static_cast<TTestItem*>(root->CreateChild(100, -1, false));
    auto* b = static_cast<TTestItem*>(root->CreateChild(100, -1, false));
    Listener onRoot, onA;
    Watch(onRoot, root.get());
    Watch(onA, a);
    // An update on the container covers its children as well, so their changes are held back too.
    root->BeginUpdate();
    EXPECT_TRUE(root->GetStateFlags() & isUpdating);
    a->SetPropertyString(TTestItem::piS, "x");
    b->SetDisplayName("b2");
    root->SetPropertyString(TTestFolder::piFS, "f");
    EXPECT_TRUE(onRoot.Log.empty());
    root->EndUpdate(true);
    ASSERT_EQ(onA.Log.size(), 1u);
    EXPECT_EQ(onA.Log[0].Flags, cfValue);
    ASSERT_EQ(onRoot.Log.size(), 1u);
    EXPECT_EQ(onRoot.Log[0].Flags, cfValue | cfCaption);
    // The collected report names the container as the origin, even though two of the three changes
    // were made in its children.
    EXPECT_EQ(onRoot.Log[0].Origin, root.get());
    EXPECT_FALSE(root->GetStateFlags() & isUpdating);
    // A child created during an update takes over the update count.
    root->BeginUpdate();
    TQCItem* c = root->CreateChild(100, -1, false);
    // Without the inherited count, the container's EndUpdate would end an update that this child
    // never began.
    EXPECT_EQ(c->GetUpdateCount(), 1);
    root->EndUpdate(true);
    EXPECT_EQ(c->GetUpdateCount(), 0);
}

TEST_F(QObserverTest, MutedItemDeliversOnlyTheDestroyingFlag)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    TQCItem* child = root->CreateChild(0, -1, false);
    Listener onChild, onRoot;
    Watch(onChild, child);
    Watch(onRoot, root.get());
    // Muting the container mutes the items in it, as the check on the child confirms.
    root->SetNotifyDisabled(true);
    EXPECT_TRUE(child->GetNotifyDisabled());
    child->SetDisplayName("quiet");
    child->BeginUpdate();
    // BeginUpdate does nothing on a muted item, so no count is left over that would need an
    // EndUpdate later.
    EXPECT_EQ(child->GetUpdateCount(), 0);
    EXPECT_TRUE(onChild.Log.empty());
    EXPECT_TRUE(onRoot.Log.empty());
    child->Notify(child, cfDestroying | cfValue, true);
    ASSERT_EQ(onChild.Log.size(), 1u);
    // The destroying flag opens the way for the whole call, and cfValue comes through with it. The
    // container's observer still hears nothing.
    EXPECT_EQ(onChild.Log[0].Flags, cfDestroying | cfValue);
    EXPECT_TRUE(onRoot.Log.empty());
}

TEST_F(QObserverTest, DestroyingFlagReachesOwnObserversOnlyAndBypassesUpdates)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    TQCItem* child = root->CreateChild(0, -1, false);
    Listener onChild, onRoot;
    Watch(onChild, child);
    // Asks for just this flag, and for changes from below, so its silence can only come from the
    // flag not climbing.
    Watch(onRoot, root.get(), cfDestroying, true);
    // The update is left open on purpose: the destroying notice cannot wait for an EndUpdate that
    // will not come.
    child->BeginUpdate();
    delete child;
    ASSERT_EQ(onChild.Log.size(), 1u);
    EXPECT_EQ(onChild.Log[0].Flags, cfDestroying);
    EXPECT_TRUE(onRoot.Log.empty());
    // The child takes itself out of its container when it is destroyed.
    EXPECT_EQ(root->GetChildCount(), 0);
}

TEST_F(QObserverTest, HandlerUnsubscribingItselfStaysUntilTheDeliveryEnds)
{
    auto item = NewItem<TQC>(nullptr, 1, "item");
    Listener first, second;
    Watch(first, item.get());
    Watch(second, item.get());
    first.OnHear = [&] {
        // During a delivery the entry is only queued for removal, so null is returned and the list
        // keeps both entries. Removing it at once would shift the positions the running loop
        // depends on.
        EXPECT_EQ(Manager->Unsubscribe(&first, item.get(), first.Handler()), nullptr);
        EXPECT_EQ(Manager->GetQueuedCount(), 1);
        EXPECT_EQ(item->GetObserverItem()->GetCount(), 2);
    };
    item->Notify(item.get(), cfValue, true);
    EXPECT_EQ(first.Log.size(), 1u);
    EXPECT_EQ(second.Log.size(), 1u);
    // The queued removal is carried out once the delivery has ended.
    EXPECT_EQ(item->GetObserverItem()->GetCount(), 1);
    item->Notify(item.get(), cfValue, true);
    EXPECT_EQ(first.Log.size(), 1u);
    EXPECT_EQ(second.Log.size(), 2u);
}

TEST_F(QObserverTest, ResubscribingDuringDeliveryKeepsTheOldEntry)
{
    auto item = NewItem<TQC>(nullptr, 1, "item");
    Listener l;
    Watch(l, item.get(), cfValue, false);
    l.OnHear = [&] {
        Manager->Unsubscribe(&l, item.get(), l.Handler());
        // Subscribing again cancels the queued removal and returns -1 because no entry was added.
        // The arguments are not taken over: the old mask cfValue stays and not 0xFFFF.
        EXPECT_EQ(item->GetObserverItem()->AddSubscription(&l, 0xFFFF, l.Handler(), true), -1);
        EXPECT_EQ(Manager->GetQueuedCount(), 0);
    };
    item->Notify(item.get(), cfValue, true);
    // The hook would unsubscribe again on the next delivery, so it is removed before the list is
    // examined.
    l.OnHear = nullptr;
    ASSERT_EQ(item->GetObserverItem()->GetCount(), 1);
    EXPECT_EQ(item->GetObserverItem()->GetEntry(0).Mask, cfValue);
    item->Notify(item.get(), cfValue | cfCaption, true);
    EXPECT_EQ(l.Log.back().Flags, cfValue);
}

TEST_F(QObserverTest, SubscribersAreCalledInSubscriptionOrderOwnersBeforeParents)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    TQCItem* child = root->CreateChild(0, -1, false);
    std::vector<int> order;
    Listener onRoot, first, second;
    // The root is subscribed first but must be called last, and second is subscribed before first,
    // so the expected order is 2, 1, 0.
    Watch(onRoot, root.get());
    Watch(second, child);
    Watch(first, child);
    onRoot.OnHear = [&] { order.push_back(0); };
    second.OnHear = [&] { order.push_back(2); };
    first.OnHear = [&] { order.push_back(1); };
    child->Notify(child, cfValue, true);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST_F(QObserverTest, SubscriberAddedDuringDeliveryIsNotCalledForIt)
{
    auto item = NewItem<TQC>(nullptr, 1, "item");
    Listener first, late;
    Watch(first, item.get());
    // The new entry joins the list that is being delivered, but the running delivery does not
    // reach it.
    first.OnHear = [&] { Watch(late, item.get()); };
    item->Notify(item.get(), cfValue, true);
    EXPECT_TRUE(late.Log.empty());
    first.OnHear = nullptr;
    item->Notify(item.get(), cfValue, true);
    EXPECT_EQ(late.Log.size(), 1u);
}

TEST_F(QObserverTest, ObserverDestroyedDuringDeliveryIsNeverCalledAgain)
{
    auto item = NewItem<TQC>(nullptr, 1, "item");
    Listener killer;
    auto victim = std::make_unique<Listener>();
    // The killer has to be subscribed first, so that it runs while the victim's turn is still to
    // come.
    Watch(killer, item.get());
    Watch(*victim, item.get());
    bool victimCalled = false;
    victim->OnHear = [&] { victimCalled = true; };
    killer.OnHear = [&] {
        // Runs the victim's destructor, which unsubscribes it in the middle of the delivery. Its
        // entry must not be called after this point.
        victim.reset();
    };
    item->Notify(item.get(), cfValue, true);
    EXPECT_FALSE(victimCalled);
    EXPECT_EQ(item->GetObserverItem()->GetCount(), 1);
    killer.OnHear = nullptr;
    item->Notify(item.get(), cfValue, true);
    EXPECT_EQ(killer.Log.size(), 2u);
}

TEST_F(QObserverTest, ItemDestroyedByItsOwnHandlerEndsTheDeliverySafely)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    TQCItem* child = root->CreateChild(0, -1, false);
    Listener first, second;
    Watch(first, child);
    Watch(second, child);
    bool deleted = false;
    first.OnHear = [&] {
        // Deleting the child sends the destroying notice to this same handler, which enters the
        // hook again. The flag is set before the deletion, so the second entry does not delete
        // twice.
        if (!std::exchange(deleted, true))
            delete child;
    };
    child->Notify(child, cfValue, false);
    // The first hears the change and the destroying notice; the second
    // only the notice, since the item is gone before its turn.
    ASSERT_EQ(first.Log.size(), 2u);
    EXPECT_EQ(first.Log[1].Flags, cfDestroying);
    ASSERT_EQ(second.Log.size(), 1u);
    EXPECT_EQ(second.Log[0].Flags, cfDestroying);
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(Manager->GetDispatchDepth(), 0);
}

// A handler up the chain that deletes an ancestor of the item the change
// started at: every call below it must stop without touching its item.
TEST_F(QObserverTest, HandlerDeletingAnAncestorEndsTheClimbSafely)
{
    for (int victim : {0, 1}) { // the grandparent, or the parent itself
        const int16_t folder = TTestFolder::StaticClass().GetClassCode();
        // Held as a raw pointer because the handler may delete the root, and a smart pointer would
        // then delete it again.
        auto* root = NewItem<TTestFolder>(nullptr, 1, "root").release();
        auto* parent = static_cast<TQC*>(root->CreateChild(folder, -1, false));
        auto* middle = static_cast<TQC*>(parent->CreateChild(folder, -1, false));
        TQCItem* leaf = middle->CreateChild(TTestItem::StaticClass().GetClassCode(), -1, false);
        ASSERT_NE(leaf, nullptr);
        Listener onParent;
        // Subscribed two levels above the leaf, so the calls for the leaf and the middle folder
        // are still under way when the handler runs.
        Watch(onParent, parent, cfValue, true);
        bool deleted = false;
        onParent.OnHear = [&] {
            if (std::exchange(deleted, true))
                return;
            if (victim == 0)
                delete root;
            else
                delete parent;
        };
        leaf->Notify(leaf, cfValue, true);
        EXPECT_TRUE(deleted);
        EXPECT_EQ(Manager->GetDispatchDepth(), 0);
        // Deleting the parent leaves the root alive, so it is released here; in the other case the
        // handler has already done it.
        if (victim == 1)
            delete root;
    }
}

TEST_F(QObserverTest, ClearingAListDuringItsDeliverySilencesTheRest)
{
    auto item = NewItem<TQC>(nullptr, 1, "item");
    Listener first, second;
    Watch(first, item.get());
    Watch(second, item.get());
    // Clears the list while its first entry is being called. Unlike the queued unsubscribing
    // above, this also silences the entries whose turn had not come.
    first.OnHear = [&] { item->GetObserverItem()->Clear(); };
    item->Notify(item.get(), cfValue, true);
    EXPECT_EQ(first.Log.size(), 1u);
    EXPECT_TRUE(second.Log.empty());
    EXPECT_EQ(item->GetObserverItem()->GetCount(), 0);
}

TEST_F(QObserverTest, HandlerErrorStillEndsTheDispatch)
{
    auto item = NewItem<TQC>(nullptr, 1, "item");
    Listener l;
    Watch(l, item.get());
    l.OnHear = [] { throw EQSError("boom"); };
    EXPECT_THROW(item->Notify(item.get(), cfValue, true), EQSError);
    // The exception passes through to the caller, but the dispatch count is still taken back. Left
    // above 0, it would make later removals queue as if a delivery were running.
    EXPECT_EQ(Manager->GetDispatchDepth(), 0);
}

// An error thrown by a handler up the chain unwinds every call under way:
// none is left behind for a later destruction or delivery to touch (the
// sanitizer sees a frame kept past its call).
TEST_F(QObserverTest, HandlerErrorUpTheChainLeavesNoCallUnderWay)
{
    const int16_t folder = TTestFolder::StaticClass().GetClassCode();
    auto* root = NewItem<TTestFolder>(nullptr, 1, "root").release();
    auto* parent = static_cast<TQC*>(root->CreateChild(folder, -1, false));
    TQCItem* leaf = parent->CreateChild(TTestItem::StaticClass().GetClassCode(), -1, false);
    Listener onRoot, onLeaf;
    Watch(onRoot, root, cfValue, true);
    int depth = 0;
    onRoot.OnHear = [&] {
        // Taken inside the handler, at the deepest point of the climb, since the count is back to
        // 0 by the time the caller can look.
        depth = TQObservedItem::GetNotifyDepth();
        throw EQSError("boom");
    };
    EXPECT_THROW(leaf->Notify(leaf, cfValue, true), EQSError);
    EXPECT_EQ(depth, 3); // the leaf's, the parent's and the root's
    EXPECT_EQ(TQObservedItem::GetNotifyDepth(), 0);
    onRoot.OnHear = nullptr;
    // A later delivery whose handler destroys the item still ends safely.
    Watch(onLeaf, leaf, cfValue, true);
    onLeaf.OnHear = [&] {
        // The pointer is cleared before the deletion starts, so the checks below can tell that the
        // item has gone.
        if (leaf)
            delete std::exchange(leaf, nullptr);
    };
    // Fetches the item from the parent and not from leaf, because the handler changes that
    // variable during the call.
    parent->GetChild(0)->Notify(parent->GetChild(0), cfValue, true);
    EXPECT_EQ(leaf, nullptr);
    EXPECT_EQ(parent->GetChildCount(), 0);
    EXPECT_EQ(Manager->GetDispatchDepth(), 0);
    EXPECT_EQ(TQObservedItem::GetNotifyDepth(), 0);
    delete root;
}

TEST_F(QObserverTest, ReleasingTheManagerUnlinksLiveItems)
{
    auto item = NewItem<TQC>(nullptr, 1, "item");
    Listener l;
    Watch(l, item.get());
    TQObserverManager::ReleaseInstance();
    // Releasing the manager must clear the links held by living items; otherwise the Notify below
    // would reach into a freed list.
    EXPECT_EQ(item->GetObserverItem(), nullptr);
    item->Notify(item.get(), cfValue, true);
    EXPECT_TRUE(l.Log.empty());
    // Obtains a new manager so that the fixture's pointer does not go on referring to the released
    // one.
    Manager = TQObserverManager::Instance();
}

} // namespace
