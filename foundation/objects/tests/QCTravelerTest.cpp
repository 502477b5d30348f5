/*
 * Pins the visiting order and the end conditions of two walkers over an item tree. Both start on
 * the first child, go into an item's children before its next sibling, and leave out the root
 * itself. The fast walker is driven through Done and Current; the traveler adds stepping back,
 * skipping, and options for hidden, collapsed or nested items.
 */
#include "foundation/objects/QCTraveler.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include <gtest/gtest.h>

namespace {

// root: A (A1, A2), B
class QCTravelerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = NewItem<TTestFolder>(nullptr, 1, "root");
        A = Folder(Root.get(), "A");
        Item(A, "A1");
        Item(A, "A2");
        Item(Root.get(), "B");
    }
    static TQC* Folder(TQC* parent, const char* name)
    {
        TQCItem* f = parent->CreateChild(101, -1, false);
        f->SetDisplayName(name);
        return static_cast<TQC*>(f);
    }
    static TQCItem* Item(TQC* parent, const char* name, int16_t code = 100)
    {
        TQCItem* i = parent->CreateChild(code, -1, false);
        i->SetDisplayName(name);
        return i;
    }
    std::string Walk()
    {
        std::string out;
        for (TQCFastTraveler t(Root.get()); !t.Done; t.Next())
            out += t.Current->GetDisplayName() + " ";
        return out;
    }
    // Starts wherever t stands and leaves it at the end, so a further walk needs Reset() first.
    static std::string Walk(TQCTraveler& t)
    {
        std::string out;
        for (; !t.GetEOF(); t.Next())
            out += t.GetCurrent()->GetDisplayName() + " ";
        return out;
    }
    std::unique_ptr<TTestFolder> Root;
    TQC* A = nullptr;
};

TEST_F(QCTravelerTest, FastWalkerVisitsInPreOrder)
{
    TQCFastTraveler t(Root.get());
    std::string out;
    for (; !t.Done; t.Next())
        out += t.Current->GetDisplayName() + " ";
    EXPECT_EQ(out, "A A1 A2 B ");
    // Current stays on the last item when the walk is over. It is null in the walk started on a
    // leaf below, which had nothing to visit.
    EXPECT_EQ(t.Current->GetDisplayName(), "B");
    TQCFastTraveler skip(Root.get());
    skip.NextSkipSubtree();
    EXPECT_EQ(skip.Current->GetDisplayName(), "B");
    auto empty = NewItem<TQC>();
    EXPECT_TRUE(TQCFastTraveler(empty.get()).Done);
    auto leaf = NewItem<TQCItem>();
    TQCFastTraveler onLeaf(leaf.get());
    EXPECT_TRUE(onLeaf.Done);
    EXPECT_EQ(onLeaf.Current, nullptr);
}

TEST_F(QCTravelerTest, FastWalkerSurvivesRemovingTheCurrentItem)
{
    TQCFastTraveler t(Root.get());
    t.Next(); // A1
    ASSERT_EQ(t.Current->GetDisplayName(), "A1");
    // Ownership is taken first, so A1 stays alive while the walker still stands on it. The walk
    // then goes on with B, and A2, the sibling after A1, is not visited.
    std::unique_ptr<TQCItem> removed(t.Current);
    A->RemoveChild(removed.get(), false);
    t.Next();
    EXPECT_EQ(t.Current->GetDisplayName(), "B");
    t.Next();
    EXPECT_TRUE(t.Done);
}

TEST_F(QCTravelerTest, DeepLastItemsClimbBackToTheRoot)
{
    // x ends three nested folders at once, so the step after it climbs through A3a, A3 and A
    // before it reaches B.
    TQC* deep = Folder(Folder(A, "A3"), "A3a");
    Item(deep, "x");
    EXPECT_EQ(Walk(), "A A1 A2 A3 A3a x B ");
    // A walk started below the top never leaves its root.
    std::string out;
    for (TQCFastTraveler t(A); !t.Done; t.Next())
        out += t.Current->GetDisplayName() + " ";
    EXPECT_EQ(out, "A1 A2 A3 A3a x ");
}

TEST_F(QCTravelerTest, TravelerOptions)
{
    auto t = Root->GetTraveler();
    EXPECT_EQ(Walk(*t), "A A1 A2 B ");
    t->SetExpandedOnly(true);
    t->Reset(Root.get());
    EXPECT_TRUE(t->GetEOF());
    // Opens the root alone. A stays closed, so the walk gives A and B without A1 and A2.
    Root->SetExpanded(true, false, false);
    t->Reset(Root.get());
    EXPECT_EQ(Walk(*t), "A B ");
    t->SetExpandedOnly(false);
    t->SetNoDescend(true);
    t->Reset(Root.get());
    EXPECT_EQ(Walk(*t), "A B ");
}

TEST_F(QCTravelerTest, TravelerSkipsHiddenItemsAndTheirSubtrees)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "r");
    // The first child is hidden, so the traveler has to move on before it can show its first item,
    // F.
    Item(root.get(), "h0", 103);
    TQC* f = Folder(root.get(), "F");
    Item(f, "f1");
    Item(f, "fh", 103);
    Item(root.get(), "h1", 103);
    Item(root.get(), "C");
    TQCTraveler t(root.get());
    EXPECT_EQ(Walk(t), "F f1 C ");
    auto hiddenOnly = NewItem<TTestFolder>(nullptr, 2, "h");
    Item(hiddenOnly.get(), "x", 103);
    TQCTraveler empty(hiddenOnly.get());
    EXPECT_TRUE(empty.GetEOF());
    EXPECT_TRUE(empty.GetBOF());
    t.SetSkipHidden(false);
    t.Reset(root.get());
    EXPECT_EQ(Walk(t), "h0 F f1 fh h1 C ");
}

TEST_F(QCTravelerTest, PriorStepsBack)
{
    TQCTraveler t(Root.get());
    t.Prior();
    EXPECT_TRUE(t.GetBOF());
    EXPECT_EQ(t.GetCurrent()->GetDisplayName(), "A");
    t.Skip(2);
    EXPECT_EQ(t.GetCurrent()->GetDisplayName(), "A2");
    t.Prior();
    EXPECT_EQ(t.GetCurrent()->GetDisplayName(), "A1");
    t.SkipToEnd();
    EXPECT_TRUE(t.GetEOF());
    // At the end the traveler still stands on B, so stepping back gives A2 and not B, and clears
    // the end flag.
    t.Prior();
    EXPECT_EQ(t.GetCurrent()->GetDisplayName(), "A2");
    EXPECT_FALSE(t.GetEOF());
    t.Reset(Root.get());
    t.SkipTo(A->GetChild(1));
    EXPECT_EQ(t.GetCurrent()->GetDisplayName(), "A2");
    t.NextSkipSubtree();
    EXPECT_EQ(t.GetCurrent()->GetDisplayName(), "B");
}

} // namespace
