#pragma once
// Walks over the items below a container, in pre-order and without
// recursion. Both walkers take their position from the tree (parent link,
// depth, index in the parent), so they survive inserts and removals before
// the current item. Neither visits the root it was started on.
#include <memory>

class TQC;
class TQCItem;

// The plain walker: for (TQCFastTraveler t(root); !t.Done; t.Next()) use(t.Current);
class TQCFastTraveler {
public:
    explicit TQCFastTraveler(TQCItem* root) { Reset(root); }
    bool Reset(TQCItem* root);
    void Next();
    void NextSkipSubtree();

    bool Done = true;
    TQCItem* Current = nullptr;
    TQC* Parent = nullptr;
    TQCItem* Root = nullptr;
};

// The walker with options, handed out by TQC::GetTraveler.
class TQCTraveler {
public:
    explicit TQCTraveler(TQCItem* root) { Reset(root); }

    TQCItem* GetCurrent() const { return Current; }
    TQC* GetParent() const { return Parent; }
    bool GetBOF() const { return BOF; }
    bool GetEOF() const { return EOF_; }
    bool GetNoDescend() const { return NoDescend; }
    bool GetExpandedOnly() const { return ExpandedOnly; }
    bool GetSkipHidden() const { return SkipHidden; }
    TQCItem* GetRoot() const { return Root; }
    void SetNoDescend(bool value) { NoDescend = value; }
    void SetExpandedOnly(bool value) { ExpandedOnly = value; }
    void SetSkipHidden(bool value) { SkipHidden = value; }

    void Skip(int count);
    void SkipTo(const TQCItem* item);
    void SkipToEnd();
    void Next();
    void NextSkipSubtree();
    void Prior();
    bool Reset(TQCItem* root);

private:
    bool IsHidden(const TQCItem* item) const;
    // The first child at or after `from` that the options let through, -1 when none.
    int FirstVisible(TQC* container, int from) const;

    bool BOF = true;
    bool EOF_ = true;
    TQCItem* Current = nullptr;
    TQC* Parent = nullptr;
    TQCItem* Root = nullptr;
    bool NoDescend = false;
    bool ExpandedOnly = false;
    bool SkipHidden = true;
};
