/*
 * Walks a tree by moving a Current and Parent pair: down to a first child, else to the next
 * sibling, else up until an ancestor has one. Each step looks up the index in the parent anew, so
 * no stored index can go stale. At the end both walkers leave Current on the last item, so callers
 * must test Done or EOF_, not Current.
 */
#include "foundation/objects/QCTraveler.h"

#include "foundation/objects/QCContainer.h"

namespace {

bool IsLastPosition(TQC* parent, int index)
{
    // An item no longer found in its parent counts as standing last.
    return index < 0 || index >= parent->GetChildCount() - 1;
}

} // namespace

// ---- TQCFastTraveler --------------------------------------------------------

bool TQCFastTraveler::Reset(TQCItem* root)
{
    Root = root;
    Parent = AsContainer(root);
    Current = (Parent && Parent->GetChildCount() > 0) ? Parent->GetChild(0) : nullptr;
    Done = Current == nullptr;
    return Done;
}

void TQCFastTraveler::Next()
{
    if (Done || !Parent || !Current)
        return;
    if (TQC* c = AsContainer(Current); c && c->GetChildCount() > 0) {
        Parent = c;
        Current = c->GetChild(0);
        return;
    }
    int index = Parent->IndexOfChild(Current);
    if (IsLastPosition(Parent, index)) {
        if (Parent == Root) {
            Done = true;
            return;
        }
        // Climbs until an ancestor has a next sibling. With root R holding A(A1, A2) and B, from
        // A2 the index of A in R is 0 of 2, so the loop breaks and child 1, B, comes next. The
        // Root test follows the position test because Root's children may have siblings left.
        for (;;) {
            TQC* grand = Parent->GetParent();
            if (!grand) {
                Done = true;
                return;
            }
            index = grand->IndexOfChild(Parent);
            Parent = grand;
            if (!IsLastPosition(Parent, index))
                break;
            if (Parent == Root) {
                Done = true;
                return;
            }
        }
    }
    Current = Parent->GetChild(index + 1);
}

void TQCFastTraveler::NextSkipSubtree()
{
    if (Done || !Parent || !Current)
        return;
    // Next runs through the whole subtree until the depth is back at or above the start, so the
    // cost grows with the subtree.
    const uint16_t depth = Current->GetDepth();
    do
        Next();
    while (!Done && Current->GetDepth() > depth);
}

// ---- TQCTraveler ------------------------------------------------------------

bool TQCTraveler::IsHidden(const TQCItem* item) const { return SkipHidden && item->HasCapability(capHidden); }

int TQCTraveler::FirstVisible(TQC* container, int from) const
{
    for (int i = from, n = container->GetChildCount(); i < n; ++i)
        if (!IsHidden(container->GetChild(i)))
            return i;
    return -1;
}

bool TQCTraveler::Reset(TQCItem* root)
{
    Root = root;
    Parent = AsContainer(root);
    Current = nullptr;
    // A hidden or, with ExpandedOnly, collapsed root gives an empty walk. Options set after
    // construction reach this choice only through another Reset.
    if (Parent && Parent->GetChildCount() > 0 && !(ExpandedOnly && !Parent->GetExpanded()) && !IsHidden(root)) {
        int first = FirstVisible(Parent, 0);
        if (first >= 0)
            Current = Parent->GetChild(first);
    }
    BOF = EOF_ = Current == nullptr;
    return EOF_;
}

void TQCTraveler::Next()
{
    if (EOF_ || !Parent || !Current)
        return;
    TQC* c = AsContainer(Current);
    if (!NoDescend && c && c->GetChildCount() > 0 && !(ExpandedOnly && !c->GetExpanded())) {
        int first = FirstVisible(c, 0);
        // A container with only hidden children is passed like a leaf.
        if (first >= 0) {
            Parent = c;
            Current = c->GetChild(first);
            BOF = false;
            return;
        }
    }
    int index = Parent->IndexOfChild(Current);
    for (;;) {
        int next = index < 0 ? -1 : FirstVisible(Parent, index + 1);
        if (next >= 0) {
            Current = Parent->GetChild(next);
            BOF = false;
            return;
        }
        // The climb stops at Root, so its siblings stay outside the walk.
        TQC* grand = Parent == Root ? nullptr : Parent->GetParent();
        if (!grand) {
            EOF_ = true;
            return;
        }
        index = grand->IndexOfChild(Parent);
        Parent = grand;
    }
}

void TQCTraveler::NextSkipSubtree()
{
    if (EOF_ || !Parent || !Current)
        return;
    const uint16_t depth = Current->GetDepth();
    do
        Next();
    while (!EOF_ && Current->GetDepth() > depth);
}

void TQCTraveler::Skip(int count)
{
    for (int i = 0; i < count && !EOF_; ++i)
        Next();
}

void TQCTraveler::SkipTo(const TQCItem* item)
{
    while (!EOF_ && Current != item)
        Next();
}

void TQCTraveler::SkipToEnd()
{
    while (!EOF_)
        Next();
}

void TQCTraveler::Prior()
{
    if (BOF || !Parent || !Current)
        return;
    // No history is kept: the walk is replayed from Root, and the item visited just before the
    // remembered one becomes Current.
    TQCItem* remembered = Current;
    Reset(Root);
    TQCItem* before = nullptr;
    TQC* beforeParent = nullptr;
    while (!EOF_ && Current != remembered) {
        before = Current;
        beforeParent = Parent;
        Next();
    }
    // Nothing precedes the first item, so Current stays there and BOF is raised.
    if (!before) {
        BOF = true;
        EOF_ = Current == nullptr;
        return;
    }
    Current = before;
    Parent = beforeParent;
    BOF = false;
    EOF_ = false;
}
