#pragma once
// Small item classes for the sidebar tests: a root that holds folders and
// leaves, folders that hold folders and leaves, leaves with a hint and an
// info text, and a leaf class that no container accepts.
#include <memory>
#include <string>

#include "foundation/objects/B8Types.h"

class TSbLeaf : public B8BaseItem {
    QC_DECLARE_CLASS(TSbLeaf)
public:
    using B8BaseItem::B8BaseItem;
    std::string Hint, Info;
    void GetHint(bool, std::string& hint) override { hint = Hint; }
    void GetInfoText(std::string& text) override { text = Info; }
};

class TSbStranger : public B8BaseItem {
    QC_DECLARE_CLASS(TSbStranger)
public:
    using B8BaseItem::B8BaseItem;
};

class TSbFolder : public B8BaseQC {
    QC_DECLARE_CLASS(TSbFolder)
public:
    using B8BaseQC::B8BaseQC;
};

class TSbRoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TSbRoot)
public:
    using B8BaseRoot::B8BaseRoot;
};

template <class T>
T* AddItem(TQC* parent, const std::string& name)
{
    auto item = NewItem<T>(nullptr, -1, name);
    T* raw = item.get();
    parent->AdoptChild(std::move(item));
    return raw;
}
