/*
 * Exercises the item container: creating, inserting, moving, removing, finding, sorting and
 * copying children, and the shortcuts that stand for items held elsewhere. The tests build small
 * trees from test item classes, act on them and compare child names, return values and the change
 * flags an observer has logged. Ownership runs through many of them: a child may be listed with or
 * without being adopted, and only an adopted one is freed by its container. The ID and observer
 * singletons are recreated around each test, so IDs and subscriptions do not carry over.
 */
#include "foundation/objects/QCContainer.h"

#include "foundation/objects/QCItemUtils.h"
#include "foundation/objects/QUniqueID.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Logs each change flag in order of arrival, so a test can check both that a notice came and that
// no second one did.
class QCContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from new counters and no subscriptions, whatever ran before in the same process.
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        // The next persistent ID is now 101, which the creation test relies on.
        TQUniqueIDManager::Instance()->RaisePersistentID(100);
    }
    void TearDown() override
    {
        Log.clear();
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    void Watch(TQCItem* item)
    {
        // The full mask lets every change flag through to Hear.
        TQObserverManager::Instance()->Subscribe(this, item, TQObserverHandler::Method(this, &QCContainerTest::Hear),
                                                 0xFFFFFFFF, false);
    }
    void Hear(TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { Log.push_back(f); }
    std::vector<TQCChangeFlags> Log;

    static std::vector<std::string> Names(TQC* c)
    {
        std::vector<std::string> names;
        for (int i = 0; i < c->GetChildCount(); ++i)
            names.push_back(c->GetChild(i)->GetDisplayName());
        return names;
    }
    // Code 100 makes a test item and 101 a test folder. The name is set after the child is added,
    // so a watcher subscribed earlier would hear of it too.
    static TQCItem* Add(TQC* c, const char* name, int16_t code = 100)
    {
        TQCItem* item = c->AddChild(code);
        item->SetDisplayName(name);
        return item;
    }
};

TEST_F(QCContainerTest, CreatingAChildNamesItAndNotifiesOnce)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    Watch(root.get());
    TQCItem* child = root->CreateChild(0, -1, true);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetDisplayName(), "New Collection Item");
    EXPECT_EQ(child->GetUniqueID(), 101);
    EXPECT_EQ(child->GetParent(), root.get());
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{cfChildCreated});
    // An unknown class code gives null and leaves the list as it was, which the next line
    // confirms.
    EXPECT_EQ(root->CreateChild(55, -1, true), nullptr);
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetPropertyNumber(TQC::piItems), 1);
    // With the last argument false no ID is drawn from the counter, and the child keeps -1.
    EXPECT_EQ(root->CreateChild(0, -1, false)->GetUniqueID(), -1);
    // A plain container does not accept another container as a child, but it does accept a plain
    // item.
    EXPECT_EQ(root->AddChildOfClass(&TQC::StaticClass()), nullptr);
    EXPECT_NE(root->AddChildOfClass(&TQCItem::StaticClass()), nullptr);
}

TEST_F(QCContainerTest, InsertMoveAndRemove)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    for (const char* n : {"a", "b", "c"})
        Add(root.get(), n);
    auto x = NewItem<TQCItem>(nullptr, 7, "x");
    // Listed without adoption: the unique_ptr still owns x, and -1 appends it at index 3 behind a,
    // b and c.
    EXPECT_EQ(root->InsertChild(x.get(), -1, false), 3);
    EXPECT_EQ(root->RemoveChild(x.get(), false), 3);
    EXPECT_EQ(root->InsertChild(x.get(), 3, true), 3);
    // The insertion just above adopted x, so the unique_ptr must let go or the item would be freed
    // twice.
    x.release();
    EXPECT_EQ(root->GetChild(3)->GetDepth(), 1);
    EXPECT_EQ(root->InsertChild(NewItem<TQCItem>(nullptr, 8, "y").release(), 0, true), 0);
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"y", "a", "b", "c", "x"}));
    Watch(root.get());
    TQCItem* y = root->GetChild(0);
    // Returns the index the child had before. The target 10 lies past the end and is cut to the
    // last place, 4.
    EXPECT_EQ(root->MoveChild(y, 10), 0);
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"a", "b", "c", "x", "y"}));
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{cfOrder});
    // Already in that place, so the index comes back and no order notice is sent.
    EXPECT_EQ(root->MoveChild(y, 4), 4);
    EXPECT_EQ(Log.size(), 1u);
    auto stranger = NewItem<TQCItem>();
    EXPECT_EQ(root->MoveChild(stranger.get(), 0), -1);
    EXPECT_EQ(root->RemoveChild(stranger.get(), false), -1);
    // Removal only detaches the item here, so someone has to take over the ownership that the
    // folder gives up.
    std::unique_ptr<TQCItem> removed(y);
    EXPECT_EQ(root->RemoveChild(y, false), 4);
    EXPECT_EQ(y->GetParent(), nullptr);
    EXPECT_EQ(Log.back(), cfChildRemoved);
    // Four children are left at indexes 0 to 3, so 4 is out of range and raises an error instead
    // of returning null.
    EXPECT_THROW(root->GetChild(4), EQSError);
}

// Ending an update reports each child's changes to its observers, whose
// handlers may change the child list under the loop.
TEST_F(QCContainerTest, EndingAnUpdateSurvivesHandlersThatRemoveChildren)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    TQCItem* first = root->CreateChild(0, -1, true);
    TQCItem* second = root->CreateChild(0, -1, true);
    // Both changes are held back until EndUpdate, so the handler first runs while the container is
    // reporting on its children.
    root->BeginUpdate();
    first->SetDisplayName("changed");
    second->SetDisplayName("changed too");
    int heard = 0;
    TQObserverManager::Instance()->Subscribe(
        this, first,
        TQObserverHandler(
            [&](TQObservedItem*, TQObservedItem*, TQCChangeFlags) {
                // Deletes second while its own report is still due. The counter guards against a
                // second delete should the handler be called again.
                if (++heard == 1)
                    delete second;
            },
            "delete-second"),
        cfCaption, false);
    root->EndUpdate(true);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(Names(root.get()), std::vector<std::string>{"changed"});
    EXPECT_EQ(root->GetUpdateCount(), 0);
}

TEST_F(QCContainerTest, ClearingLeavesItemsListedWithoutAdoptionAlive)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    auto guest = NewItem<TQCItem>(nullptr, 5, "guest");
    root->CreateChild(0, -1, false);
    root->InsertChild(guest.get(), -1, false);
    Watch(root.get());
    // The count covers both children, the owned one that is freed and the guest that is merely
    // taken off the list.
    EXPECT_EQ(root->ClearChildren(), 2);
    EXPECT_EQ(root->GetChildCount(), 0);
    // Reading the name shows that the guest is still alive; its unique_ptr frees it at the end.
    EXPECT_EQ(guest->GetDisplayName(), "guest");
    EXPECT_EQ(Log.back(), cfChildRemoved);
}

TEST_F(QCContainerTest, ShortcutStandsForItsTargetAndForgetsItWhenItGoes)
{
    auto saved = NewItem<TTestFolder>(nullptr, 1, "Saved");
    auto* places = static_cast<TTestFolder*>(saved->AddChild(101));
    places->SetDisplayName("Places");
    TQCItem* home = Add(places, "Home");
    auto results = NewItem<TTestFolder>(nullptr, 2, "Results");
    auto* shortcut = static_cast<TQCShortcut*>(results->AddChild(TQCShortcut::StaticClass().GetClassCode()));
    ASSERT_NE(shortcut, nullptr);
    shortcut->SetTarget(home);
    // The name is the target's full path, outermost container first, joined with colons.
    EXPECT_EQ(shortcut->GetDisplayName(), "Saved:Places:Home");
    EXPECT_EQ(shortcut->GetTargetIDPath(), "0,1," + std::to_string(home->GetUniqueID()));
    EXPECT_EQ(shortcut->GetImageIndex(), 1);
    // Looking for the target finds the place of the shortcut that stands for it, and the searches
    // below return the shortcut, not the target.
    EXPECT_EQ(results->IndexOfChild(home), 0);
    EXPECT_EQ(results->FindItemByID(home->GetUniqueID(), true, false, false), shortcut);
    EXPECT_EQ(results->FindChildByName("HOME", false, 0, false, false), shortcut); // by its target's name
    EXPECT_EQ(results->FindChildByClass(&TTestItem::StaticClass(), true, false), shortcut);
    // The target goes: the shortcut forgets it instead of keeping a dangling pointer.
    delete home;
    EXPECT_EQ(shortcut->GetTarget(), nullptr);
    // The shortcut itself stays listed; only its link is gone.
    EXPECT_EQ(results->IndexOfChild(shortcut), 0);
    // A deeper target: "..." and the two nearest folder names.
    auto* deeper = static_cast<TTestFolder*>(places->AddChild(101));
    deeper->SetDisplayName("Deeper");
    TQCItem* far = Add(deeper, "Far");
    shortcut->SetTarget(far);
    // The full path would be Saved:Places:Deeper:Far; the dots replace everything above the two
    // nearest folders.
    EXPECT_EQ(shortcut->GetDisplayName(), "...Places:Deeper:Far");
}

TEST_F(QCContainerTest, RemovingAnItemListedOnlyThroughAShortcutFreesThatShortcut)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    TQCItem* keep = Add(root.get(), "keep");
    auto other = NewItem<TTestFolder>(nullptr, 2, "other");
    TQCItem* target = Add(other.get(), "target");
    auto* shortcut = static_cast<TQCShortcut*>(root->AddChild(TQCShortcut::StaticClass().GetClassCode()));
    shortcut->SetTarget(target);
    // The target is not a child of root, so its shortcut at index 1 is removed in its place, and
    // that index is returned.
    EXPECT_EQ(root->RemoveChild(target, false), 1);
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChild(0), keep);
    // The target itself is untouched and still owned by its own folder.
    EXPECT_EQ(target->GetParent(), other.get());
    EXPECT_EQ(other->GetChildCount(), 1);
    // A shortcut not listed here does not stand for its target in a removal.
    auto loose = NewItem<TQCShortcut>(nullptr, 3, "loose");
    // The loose shortcut points at a real child of root, yet removing the shortcut must not take
    // that child out.
    loose->SetTarget(keep);
    EXPECT_EQ(root->RemoveChild(loose.get(), false), -1);
    EXPECT_EQ(root->GetChildCount(), 1);
}

TEST_F(QCContainerTest, FindingItems)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto* folder = static_cast<TTestFolder*>(root->AddChild(101));
    folder->SetDisplayName("Folder");
    auto* marker = static_cast<TTestItem*>(Add(folder, "Marker"));
    marker->SetStoredID(77);
    // Element 2 is reached below as property piN1 + 2.
    marker->N[2] = 5;
    EXPECT_EQ(root->FindItemByID(marker->GetUniqueID(), true, false, false), marker);
    // Without recursion only the direct level is searched, and the marker lies one level deeper.
    EXPECT_EQ(root->FindItemByID(marker->GetUniqueID(), false, false, false), nullptr);
    // The container matches its own ID too, even without recursion.
    EXPECT_EQ(root->FindItemByID(1, false, false, false), root.get());
    root->FL = marker; // a link property of the container
    // The last argument also searches link properties, so the marker is found through FL although
    // recursion is off.
    EXPECT_EQ(root->FindItemByID(marker->GetUniqueID(), false, false, true), marker);
    EXPECT_EQ(root->FindItemByStoredID(77, true), marker);
    EXPECT_EQ(root->FindItemByStoredID(77, false), nullptr);
    EXPECT_EQ(root->FindChildByName("MARKER", false, 0, true, false), marker);
    // The second argument makes the comparison case sensitive, so MARKER no longer matches Marker.
    EXPECT_EQ(root->FindChildByName("MARKER", true, 0, true, false), nullptr);
    EXPECT_EQ(folder->FindChildByNumber(TTestItem::piN1 + 2, 0, 5, false), marker);
    // A child without that number property is passed over with its subtree.
    EXPECT_EQ(root->FindChildByNumber(TTestItem::piN1 + 2, 0, 5, true), nullptr);
    EXPECT_EQ(root->FindChildByClass(&TTestItem::StaticClass(), true, true), marker);
    // A folder counts as an item because its class descends from TQCItem.
    EXPECT_EQ(root->FindChildByClass(&TQCItem::StaticClass(), false, false), folder);
    // A null class counts items of every kind: the folder and the marker, but not the root itself.
    EXPECT_EQ(root->CountItemsOfClass(nullptr, false), 2);
    EXPECT_EQ(root->CountItemsOfClass(&TQC::StaticClass(), false), 1);
    EXPECT_EQ(root->CountChildrenOfClass(&TQCItem::StaticClass()), 1);
    marker->SetObjectID(3);
    EXPECT_EQ(FindItemByObjectID(root.get(), -1, &TTestItem::StaticClass()), marker);
}

TEST_F(QCContainerTest, Sorting)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    for (const char* n : {"b", "B", "a"})
        Add(root.get(), n);
    Watch(root.get());
    root->SortByName(false);
    // Names compare by character code, so the capital B (66) comes before a (97) and b (98).
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{cfOrder});
    // The list is already in order, so sorting again sends no notice.
    root->SortByName(false);
    EXPECT_EQ(Log.size(), 1u);
    root->SortByName(true);
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"b", "a", "B"}));
    // The children now stand as b, a, B and get 3, 1 and -1. Sorting upwards by X therefore has to
    // reverse them.
    for (int i = 0; i < 3; ++i)
        static_cast<TTestItem*>(root->GetChild(i))->X = 3 - i * 2; // 3, 1, -1
    root->SortByProperty(TTestItem::piX, false);
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"B", "a", "b"}));
    // Class order: items (first allowed class), then folders, each in their earlier order.
    auto mixed = NewItem<TTestFolder>(nullptr, 2, "mixed");
    Add(mixed.get(), "f1", 101);
    Add(mixed.get(), "i1");
    Add(mixed.get(), "f2", 101);
    Add(mixed.get(), "i2");
    mixed->SortByClassOrder(false);
    EXPECT_EQ(Names(mixed.get()), (std::vector<std::string>{"i1", "i2", "f1", "f2"}));
}

TEST_F(QCContainerTest, ExpandedStateAndItsRecursion)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    // AdoptChild returns the index of the new child, which GetChild turns back into a pointer to
    // it.
    auto* child = static_cast<TQC*>(root->GetChild(root->AdoptChild(NewItem<TQC>(nullptr, 2, "c"))));
    Watch(root.get());
    // The root is already collapsed, so nothing changes and nobody is told.
    root->SetExpanded(false, true, true);
    EXPECT_TRUE(Log.empty());
    root->SetExpanded(true, true, true);
    EXPECT_TRUE(child->GetExpanded());
    // The child was expanded along with the root, but the root's observer hears a single notice.
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{cfExpanded});
    child->SetExpanded(false, false, false);
    root->SetExpanded(true, false, true); // already expanded: children not visited
    EXPECT_FALSE(child->GetExpanded());
    // Reaches the child although the root is already expanded, where the SetExpanded call above
    // stopped.
    ExpandAncestors(root.get(), false, true);
    EXPECT_TRUE(child->GetExpanded());
}

TEST_F(QCContainerTest, PersistentChildrenAreFixed)
{
    // Declares its child classes in its class information; the order in that list decides the
    // order of the children, folder first.
    struct Fixed : TQCPersistentChildren {
        using TQCPersistentChildren::TQCPersistentChildren;
        static const TQCItemClass& StaticClass()
        {
            static const TQCItemClassOf<Fixed> c(TQCClassInfo{
                .Name = "Fixed",
                .Parent = &TQCPersistentChildren::StaticClass,
                .Code = 120,
                .ChildClasses = std::vector<TQCClassRef>{&TTestFolder::StaticClass, &TTestItem::StaticClass},
            });
            return c;
        }
        const TQCItemClass& ClassType() const override { return StaticClass(); }
    };
    // Created through the class object, and both children already exist when it returns.
    std::unique_ptr<TQCItem> made(Fixed::StaticClass().CreateInstance(nullptr, 1, "fixed"));
    auto* root = static_cast<Fixed*>(made.get());
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetChild(0)->GetDisplayName(), "Test Folder");
    EXPECT_EQ(root->GetChild(1)->GetDisplayName(), "Test Item");
    // Asking for a class that is already there returns the existing child instead of adding a
    // second one.
    EXPECT_EQ(root->CreateChild(100, -1, true), root->GetChild(1));
    EXPECT_EQ(root->GetChildCount(), 2);
    // No class is offered for adding, although two are declared, because the set of children is
    // fixed.
    EXPECT_EQ(root->GetAllowedChildClassCount(), 0);
    auto* folder = static_cast<TQC*>(root->GetChild(0));
    folder->AddChild(100);
    // Empties the children but keeps them: the folder loses its item and stays in the list.
    root->ClearContents();
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(folder->GetChildCount(), 0);
}

TEST_F(QCContainerTest, AssignChildrenModes)
{
    auto source = NewItem<TTestFolder>(nullptr, 1, "src");
    Add(source.get(), "i1");
    Add(source.get(), "i2");
    auto* sub = static_cast<TQC*>(Add(source.get(), "f1", 101));
    Add(sub, "deep");
    auto target = NewItem<TTestFolder>(nullptr, 2, "dst");
    target->AssignChildren(source.get(), false, 0);
    EXPECT_EQ(Names(target.get()), (std::vector<std::string>{"i1", "i2", "f1"}));
    EXPECT_EQ(static_cast<TQC*>(target->GetChild(2))->GetChildCount(), 0); // mode 0 copies no grandchildren
    // Names stay at three, not six, so a repeated assignment does not pile up copies. Unlike mode
    // 0, this one brings the grandchild along.
    target->AssignChildren(source.get(), false, 1);
    EXPECT_EQ(Names(target.get()), (std::vector<std::string>{"i1", "i2", "f1"}));
    EXPECT_EQ(static_cast<TQC*>(target->GetChild(2))->GetChildCount(), 1);
    target->AssignChildren(source.get(), false, 3);
    EXPECT_EQ(target->GetChildCount(), 3);
    // Takes i2 out and keeps it from leaking, so the target now holds i1 and f1.
    std::unique_ptr<TQCItem> gone(target->GetChild(1));
    target->RemoveChild(gone.get(), false);
    // Mode 2 keeps what is there and adds what is missing at the end, so i2 returns behind f1 and
    // not to its old place.
    target->AssignChildren(source.get(), false, 2);
    EXPECT_EQ(Names(target.get()), (std::vector<std::string>{"i1", "f1", "i2"}));
}

TEST_F(QCContainerTest, FillItemListWalksVisibleItems)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto* folder = static_cast<TQC*>(Add(root.get(), "F", 101));
    Add(folder, "a");
    Add(root.get(), "b");
    TQItemLines lines;
    // The folder does not match the class, yet the walk goes through it and finds a. Each line is
    // prefixed with the name of the item's direct parent.
    root->FillItemList(lines, &TTestItem::StaticClass(), true, true, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, "F:a");
    EXPECT_EQ(lines[1].Text, "root:b");
    // The same list is passed again and still ends with two lines, so it is cleared first. A null
    // class admits every kind, and without recursion only F and b appear, with plain names.
    root->FillItemList(lines, nullptr, false, false, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, "F");
    std::vector<TQCItem*> all;
    root->CollectItems(all);
    // Four items: the root itself, F, a and b.
    EXPECT_EQ(all.size(), 4u);
}

} // namespace
