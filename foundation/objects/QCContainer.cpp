#include "foundation/objects/QCContainer.h"

#include "foundation/objects/QCTraveler.h"
#include "foundation/objects/QCItemUtils.h"
#include "foundation/objects/QUniqueID.h"

#include <algorithm>

// ---- TQC --------------------------------------------------------------------

QC_DEFINE_CLASS(TQC, {
    .Name = "TQC",
    .Parent = &TQCItem::StaticClass,
    .Code = 1,
    .Caption = "Collection",
    .ImageIndex = 2,
    .Container = true,
    .Properties = {{"I", "Items", ptNumber, pstUInt16, pfReadOnly | pfNotStored}},
    .ChildClasses = std::vector<TQCClassRef>{&TQCItem::StaticClass},
})

TQC::TQC(TQC* parent, int32_t id, std::string name) : TQCItem(parent, id, std::move(name)) {}

TQC::~TQC()
{
    StateFlags |= isDestroying;
    NotifyDestroying();
    SetNotifyDisabled(true);
    ClearChildren();
}

TQCItem* TQC::GetChild(int index) const
{
    if (index < 0 || index >= static_cast<int>(Children.size()))
        throw EQSError("List index out of bounds (" + std::to_string(index) + ")");
    return Children[static_cast<size_t>(index)];
}

namespace {

// The entry of exactly this item, trying the position it was last seen at
// (and its neighbours) before a full scan, so walks over wide containers
// stay linear.
int ExactIndex(const std::vector<TQCItem*>& children, const TQCItem* item, int hint)
{
    const int n = static_cast<int>(children.size());
    for (int i : {hint, hint - 1, hint + 1})
        if (i >= 0 && i < n && children[static_cast<size_t>(i)] == item)
            return i;
    for (int i = 0; i < n; ++i)
        if (children[static_cast<size_t>(i)] == item)
            return i;
    return -1;
}

int IndexOfShortcutTo(const std::vector<TQCItem*>& children, const TQCItem* item)
{
    for (size_t i = 0; i < children.size(); ++i)
        if (TQCShortcut* s = AsShortcut(children[i]); s && s->GetTarget() == item)
            return static_cast<int>(i);
    return -1;
}

} // namespace

int TQC::IndexOfChild(const TQCItem* item) const
{
    if (!item)
        return -1;
    int i = ExactIndex(Children, item, item->IndexHint);
    if (i >= 0) {
        item->IndexHint = i;
        return i;
    }
    i = IndexOfShortcutTo(Children, item);
    if (i >= 0)
        return i;
    if (TQCShortcut* s = AsShortcut(item); s && s->GetTarget())
        return ExactIndex(Children, s->GetTarget(), s->GetTarget()->IndexHint);
    return -1;
}

void TQC::InsertEntry(TQCItem* item, int index)
{
    if (index < 0 || index >= static_cast<int>(Children.size())) {
        Children.push_back(item);
        item->IndexHint = static_cast<int>(Children.size()) - 1;
    } else {
        Children.insert(Children.begin() + index, item);
        item->IndexHint = index;
    }
}

const TQCItemClass* TQC::FindChildClassByCode(int16_t code) const
{
    int i = ClassType().IndexOfChildClassCode(code);
    return i < 0 ? nullptr : ClassType().GetChildClass(i);
}

int TQC::IndexOfChildClass(const TQCItemClass* cls) const { return ClassType().IndexOfChildClass(cls); }

int TQC::GetAllowedChildClassCount() const { return ClassType().GetChildClassCount(); }

const TQCItemClass* TQC::GetAllowedChildClass(int index) const { return ClassType().GetChildClass(index); }

int TQC::IndexOfAllowedChildClass(const TQCItemClass* cls) const
{
    for (int i = 0, n = GetAllowedChildClassCount(); i < n; ++i)
        if (GetAllowedChildClass(i) == cls)
            return i;
    return -1;
}

const TQCItemClass* TQC::GetAllowedChildClassByCode(int16_t code) const
{
    int i = IndexOfAllowedChildClassCode(code);
    return i < 0 ? nullptr : GetAllowedChildClass(i);
}

int TQC::IndexOfAllowedChildClassCode(int16_t code) const
{
    for (int i = 0, n = GetAllowedChildClassCount(); i < n; ++i)
        if (GetAllowedChildClass(i)->GetClassCode() == code)
            return i;
    return -1;
}

std::string TQC::GetNewChildName(int16_t classCode) const
{
    const TQCItemClass* cls = FindChildClassByCode(classCode);
    return "New " + (cls ? cls->GetClassCaption() : std::string());
}

TQCItem* TQC::CreateChild(int16_t classCode, int index, bool assignID)
{
    const TQCItemClass* cls = FindChildClassByCode(classCode);
    if (!cls)
        return nullptr;
    int32_t id = -1;
    if (assignID) {
        TQUniqueIDManager* ids = TQUniqueIDManager::Instance();
        id = cls->UsesPersistentIDs() ? ids->NextPersistentID() : ids->NextSessionID();
    }
    TQCItem* child = cls->CreateInstance(this, id, GetNewChildName(classCode));
    if (!child)
        return nullptr;
    InsertEntry(child, index);
    Notify(this, cfChildCreated, true);
    return child;
}

TQCItem* TQC::AddChild(int16_t classCode) { return CreateChild(classCode, -1, true); }

TQCItem* TQC::AddChildOfClass(const TQCItemClass* cls)
{
    int i = IndexOfChildClass(cls);
    return i < 0 ? nullptr : AddChildByClassIndex(i);
}

TQCItem* TQC::AddChildByClassIndex(int index)
{
    const TQCItemClass* cls = ClassType().GetChildClass(index);
    return cls ? CreateChild(cls->GetClassCode(), -1, true) : nullptr;
}

TQCItem* TQC::AddAllowedChildOfClass(const TQCItemClass* cls)
{
    int i = IndexOfAllowedChildClass(cls);
    return i < 0 ? nullptr : AddAllowedChildByIndex(i);
}

TQCItem* TQC::AddAllowedChildByIndex(int index)
{
    if (index < 0 || index >= GetAllowedChildClassCount())
        return nullptr;
    const TQCItemClass* cls = GetAllowedChildClass(index);
    return cls ? CreateChild(cls->GetClassCode(), -1, true) : nullptr;
}

int TQC::InsertChild(TQCItem* item, int index, bool adopt)
{
    if (!item)
        return -1;
    InsertEntry(item, index);
    if (adopt) {
        item->Parent = this;
        item->SetDepth(static_cast<uint16_t>(Depth + 1));
    }
    Notify(this, cfChildCreated, true);
    return item->IndexHint;
}

int TQC::AdoptChild(std::unique_ptr<TQCItem> item, int index)
{
    return InsertChild(item.release(), index, true);
}

int TQC::RemoveChild(TQCItem* item, bool destroyingNotice)
{
    if (!item)
        return -1;
    int i = ExactIndex(Children, item, item->IndexHint);
    const bool viaShortcut = i < 0;
    if (viaShortcut)
        i = IndexOfShortcutTo(Children, item);
    if (i < 0)
        return -1;
    if (destroyingNotice)
        item->Notify(item, cfDestroying, false);
    TQCItem* entry = Children[static_cast<size_t>(i)];
    if (!viaShortcut && item->Parent == this)
        item->Parent = nullptr;
    Children.erase(Children.begin() + i);
    Notify(this, cfChildRemoved, true);
    if (viaShortcut && entry->Parent == this) {
        // The shortcut stood for the item and belongs to this container:
        // with its entry gone nobody would own it.
        entry->Parent = nullptr;
        delete entry;
    }
    return i;
}

void TQC::DetachChild(TQCItem* item)
{
    int i = ExactIndex(Children, item, item->IndexHint);
    if (i < 0 && !Children.empty() && Children.back() == item)
        i = static_cast<int>(Children.size()) - 1;
    item->Parent = nullptr;
    if (i < 0)
        return;
    Children.erase(Children.begin() + i);
    Notify(this, cfChildRemoved, true);
}

int TQC::MoveChild(TQCItem* item, int newIndex)
{
    int old = IndexOfChild(item);
    if (old < 0)
        return -1;
    newIndex = std::clamp(newIndex, 0, static_cast<int>(Children.size()) - 1);
    if (newIndex != old) {
        TQCItem* entry = Children[static_cast<size_t>(old)];
        Children.erase(Children.begin() + old);
        Children.insert(Children.begin() + newIndex, entry);
        Notify(this, cfOrder, true);
    }
    return old;
}

int TQC::ClearChildren()
{
    const int count = static_cast<int>(Children.size());
    if (count == 0)
        return 0;
    for (size_t i = Children.size(); i-- > 0;) {
        if (i >= Children.size())
            continue;
        TQCItem* child = Children[i];
        if (child->Parent == this) {
            child->IndexHint = static_cast<int>(i);
            delete child; // its destruction takes it out of the list
        }
    }
    Children.clear();
    if (!NotifyDisabled)
        Notify(this, cfChildRemoved, true);
    return count;
}

void TQC::ClearContents() { ClearChildren(); }

namespace {

// Repeats passes of neighbour exchanges until one exchanges nothing.
template <class Greater>
bool BubbleSort(std::vector<TQCItem*>& children, Greater greater)
{
    bool moved = false;
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (size_t i = 0; i + 1 < children.size(); ++i) {
            if (greater(children[i], children[i + 1])) {
                std::swap(children[i], children[i + 1]);
                exchanged = moved = true;
            }
        }
    }
    return moved;
}

} // namespace

void TQC::SortByName(bool descending)
{
    bool moved = BubbleSort(Children, [descending](TQCItem* a, TQCItem* b) {
        int c = a->GetDisplayName().compare(b->GetDisplayName());
        return descending ? c < 0 : c > 0;
    });
    if (moved)
        Notify(this, cfOrder, true);
}

void TQC::SortByProperty(int index, bool descending)
{
    bool moved = BubbleSort(Children, [index, descending](TQCItem* a, TQCItem* b) {
        double c = CompareItemProperty(a, b, index);
        return descending ? c < 0 : c > 0;
    });
    if (moved)
        Notify(this, cfOrder, true);
}

void TQC::SortByClassOrder(bool reversed)
{
    const int classCount = ClassType().GetChildClassCount();
    const int count = static_cast<int>(Children.size());
    if (count < 2 || classCount < 2)
        return;
    bool moved = false;
    int p = 0;
    for (int k = 0; k < classCount - 1; ++k) {
        const TQCItemClass* cls = ClassType().GetChildClass(reversed ? classCount - 1 - k : k);
        for (int left = count - p; left > 0 && p < count; --left) {
            TQCItem* child = Children[static_cast<size_t>(p)];
            if (&child->ClassType() == cls) {
                ++p;
            } else if (p != count - 1) {
                Children.erase(Children.begin() + p);
                Children.push_back(child);
                moved = true;
            }
        }
    }
    if (moved)
        Notify(this, cfOrder, true);
}

TQCItem* TQC::FindItemByID(int32_t id, bool recursive, bool bridges, bool links)
{
    if (UniqueID == id)
        return this;
    if (links) {
        for (int i = 0, n = GetPropertyCount(); i < n; ++i) {
            uint8_t sub;
            if (GetPropertyType(i, sub) != ptLink || (GetPropertyFlags(i) & pfNotSearched) ||
                sub == pstIDNumber || sub == pstLinkText)
                continue;
            TQCItem* target = GetPropertyLink(i);
            if (target && target->GetUniqueID() == id)
                return target;
        }
    }
    if (bridges) {
        for (int i = 0, n = GetBridgedItemCount(); i < n; ++i) {
            TQCItem* b = GetBridgedItem(i);
            if (!b)
                continue;
            if (b->GetUniqueID() == id)
                return b;
            if (TQC* c = AsContainer(b); c && recursive)
                if (TQCItem* found = c->FindItemByID(id, true, false, false))
                    return found;
        }
    }
    for (TQCItem* child : Children) {
        if (child->GetUniqueID() == id)
            return child;
        if (TQCShortcut* s = AsShortcut(child); s && s->GetTarget() && s->GetTarget()->GetUniqueID() == id)
            return child;
        if (recursive)
            if (TQC* c = AsContainer(child))
                if (TQCItem* found = c->FindItemByID(id, true, false, false))
                    return found;
    }
    return nullptr;
}

TQCItem* TQC::FindItemByStoredID(int32_t id, bool recursive)
{
    if (StoredID == id)
        return this;
    for (TQCItem* child : Children) {
        if (child->GetStoredID() == id)
            return child;
        if (TQCShortcut* s = AsShortcut(child); s && s->GetTarget() && s->GetTarget()->GetStoredID() == id)
            return child;
        if (recursive)
            if (TQC* c = AsContainer(child))
                if (TQCItem* found = c->FindItemByStoredID(id, true))
                    return found;
    }
    return nullptr;
}

TQCItem* TQC::FindChildByName(const std::string& name, bool caseSensitive, int start, bool recursive,
                              bool includeSelf)
{
    auto match = [&](const std::string& s) { return s == name || (!caseSensitive && SameTextAscii(s, name)); };
    if (includeSelf && match(DisplayName))
        return this;
    for (size_t i = static_cast<size_t>(std::max(start, 0)); i < Children.size(); ++i) {
        TQCItem* child = Children[i];
        if (match(child->GetDisplayName()))
            return child;
        if (TQCShortcut* s = AsShortcut(child); s && s->GetTarget() && match(s->GetTarget()->GetDisplayName()))
            return child;
        if (recursive)
            if (TQC* c = AsContainer(child))
                if (TQCItem* found = c->FindChildByName(name, caseSensitive, 0, true, true))
                    return found;
    }
    return nullptr;
}

TQCItem* TQC::FindChildByNumber(int propertyIndex, int start, long double value, bool recursive)
{
    if (propertyIndex < 0 || start < 0)
        return nullptr;
    for (size_t i = static_cast<size_t>(start); i < Children.size(); ++i) {
        TQCItem* child = Children[i];
        if (propertyIndex >= child->GetPropertyCount() || child->GetPropertyTypeCode(propertyIndex) != ptNumber)
            continue;
        if (child->GetPropertyNumber(propertyIndex) == value)
            return child;
        if (recursive)
            if (TQC* c = AsContainer(child))
                if (TQCItem* found = c->FindChildByNumber(propertyIndex, 0, value, true))
                    return found;
    }
    return nullptr;
}

namespace {

bool ChildIsOfClass(TQCItem* child, const TQCItemClass* cls, bool exact)
{
    const TQCItem* judged = child;
    if (TQCShortcut* s = AsShortcut(child); s && s->GetTarget() && !cls->InheritsFrom(&TQCShortcut::StaticClass()))
        judged = s->GetTarget();
    return exact ? &judged->ClassType() == cls : judged->ClassType().InheritsFrom(cls);
}

} // namespace

TQCItem* TQC::FindChildByClass(const TQCItemClass* cls, bool exact, bool recursive)
{
    if (!cls)
        return nullptr;
    for (TQCItem* child : Children)
        if (ChildIsOfClass(child, cls, exact))
            return child;
    if (recursive)
        for (TQCItem* child : Children)
            if (TQC* c = AsContainer(child))
                if (TQCItem* found = c->FindChildByClass(cls, exact, true))
                    return found;
    return nullptr;
}

TQCItem* TQC::FindNthChildOfClass(const TQCItemClass* cls, int n, bool exact)
{
    if (!cls)
        return nullptr;
    for (TQCItem* child : Children)
        if (ChildIsOfClass(child, cls, exact) && n-- == 0)
            return child;
    return nullptr;
}

int TQC::CountChildrenOfClass(const TQCItemClass* cls) const
{
    int count = 0;
    for (TQCItem* child : Children)
        if (child->ClassType().InheritsFrom(cls))
            ++count;
    return count;
}

int TQC::CountItemsOfClass(const TQCItemClass* cls, bool exact) const
{
    int count = 0;
    for (TQCFastTraveler t(const_cast<TQC*>(this)); !t.Done; t.Next()) {
        const TQCItemClass& c = t.Current->ClassType();
        if (!cls || (exact ? &c == cls : c.InheritsFrom(cls)))
            ++count;
    }
    return count;
}

bool TQC::IsAncestorOf(const TQCItem* item, bool acrossBridges) const
{
    if (item && item->HasAncestor(this))
        return true;
    return TQCItem::IsAncestorOf(item, acrossBridges);
}

void TQC::SetExpanded(bool value, bool notify, bool recursive)
{
    if (Expanded == value)
        return;
    Expanded = ChildrenBrowsable ? value : false;
    if (recursive)
        for (TQCItem* child : Children)
            if (TQC* c = AsContainer(child))
                c->SetExpanded(value, false, true);
    if (notify)
        Notify(this, cfExpanded, true);
}

void TQC::SetStoredIDRecursive(int32_t value)
{
    StoredID = value;
    for (TQCItem* child : Children) {
        if (TQC* c = AsContainer(child))
            c->SetStoredIDRecursive(value);
        else
            child->SetStoredID(value);
    }
}

int TQC::GetSelectedCount() const
{
    int count = Selected ? 1 : 0;
    for (TQCItem* child : Children) {
        if (TQC* c = AsContainer(child))
            count += c->GetSelectedCount();
        else if (child->GetSelected())
            ++count;
    }
    return count;
}

void TQC::CollectItems(std::vector<TQCItem*>& list)
{
    list.push_back(this);
    for (TQCFastTraveler t(this); !t.Done; t.Next())
        list.push_back(t.Current);
}

void TQC::CollectChildLines(TQItemLines& lines)
{
    lines.clear();
    for (TQCItem* child : Children)
        lines.push_back({child->GetDisplayName(), child});
}

void TQC::FillItemList(TQItemLines& lines, const TQCItemClass* cls, bool recursive, bool withParent, bool clear)
{
    if (clear)
        lines.clear();
    auto t = GetTraveler();
    if (!recursive) {
        t->SetNoDescend(true);
        t->Reset(this);
    }
    for (; !t->GetEOF(); t->Next()) {
        TQCItem* item = t->GetCurrent();
        if (cls && !item->ClassType().InheritsFrom(cls))
            continue;
        std::string text = item->GetDisplayName();
        if (withParent && item->GetParent())
            text = item->GetParent()->GetDisplayName() + ":" + text;
        lines.push_back({text, item});
    }
}

std::unique_ptr<TQCTraveler> TQC::GetTraveler() { return std::make_unique<TQCTraveler>(this); }

void TQC::AssignChildren(TQCItem* source, bool flag, int mode)
{
    TQC* src = AsContainer(source);
    if (mode == 1 && src)
        ClearChildren();
    if (mode == 3 && !Children.empty())
        return;
    if (!src || src == this)
        return;
    auto copy = [&](TQCItem* child) {
        TQCItem* made = AddChild(child->ClassType().GetClassCode());
        if (made)
            made->AssignFrom(child, flag, mode, nullptr);
    };
    // A snapshot: copying into a container never touches the source's list,
    // but a source below this container would grow while it is read.
    const std::vector<TQCItem*> sourceChildren = src->Children;
    if (mode == 2) {
        const TQCItemClass& sc = src->ClassType();
        for (int k = 0, n = sc.GetChildClassCount(); k < n; ++k) {
            const TQCItemClass* cls = sc.GetChildClass(k);
            const int mine = CountChildrenOfClass(cls);
            if (src->CountChildrenOfClass(cls) <= mine)
                continue;
            int seen = 0;
            for (TQCItem* child : sourceChildren)
                if (&child->ClassType() == cls && seen++ >= mine)
                    copy(child);
        }
        return;
    }
    for (TQCItem* child : sourceChildren)
        copy(child);
}

void TQC::AssignNewUniqueID()
{
    TQCItem::AssignNewUniqueID();
    for (TQCItem* child : Children)
        child->AssignNewUniqueID();
}

void TQC::AfterLoad(bool failed)
{
    for (TQCItem* child : Children)
        child->AfterLoad(failed);
}

void TQC::SetNotifyDisabled(bool value)
{
    for (TQCItem* child : Children)
        child->SetNotifyDisabled(value);
    TQCItem::SetNotifyDisabled(value);
}

void TQC::BeginUpdate()
{
    TQCItem::BeginUpdate();
    StateFlags |= isUpdating;
    for (TQCItem* child : Children)
        child->BeginUpdate();
}

void TQC::EndUpdate(bool propagate)
{
    // By index: the children's observers hear of their changes here and may
    // add or remove children meanwhile.
    for (size_t i = 0; i < Children.size(); ++i)
        Children[i]->EndUpdate(false);
    TQCItem::EndUpdate(propagate);
    StateFlags &= ~uint32_t(isUpdating);
}

void TQC::SetDepth(uint16_t depth)
{
    Depth = depth;
    for (TQCItem* child : Children)
        if (child->GetParent() == this)
            child->SetDepth(static_cast<uint16_t>(depth + 1));
}

uint32_t TQC::GetCapabilities() const { return ChildrenBrowsable ? 0u : uint32_t(capNotBrowsed); }

long double TQC::GetPropertyNumber(int index)
{
    if (index == piItems)
        return static_cast<long double>(Children.size());
    return TQCItem::GetPropertyNumber(index);
}

// ---- TQCRoot, TQCPersistentChildren -----------------------------------------

QC_DEFINE_CLASS(TQCRoot, {
    .Name = "TQCRoot",
    .Parent = &TQC::StaticClass,
    .FlagOverrides = {{1, pfReadOnly}},
})

TQCRoot::TQCRoot(TQC* parent, int32_t id, const std::string& name) : TQC(parent, id, name) {}

QC_DEFINE_CLASS(TQCPersistentChildren, {
    .Name = "TQCPersistentChildren",
    .Parent = &TQCRoot::StaticClass,
})

TQCPersistentChildren::TQCPersistentChildren(TQC* parent, int32_t id, const std::string& name)
    : TQCRoot(parent, id, name)
{
}

void TQCPersistentChildren::AfterConstruction()
{
    TQCRoot::AfterConstruction();
    const TQCItemClass& cls = ClassType();
    for (int k = 0, n = cls.GetChildClassCount(); k < n; ++k) {
        const TQCItemClass* childClass = cls.GetChildClass(k);
        TQCItem* child = childClass->CreateInstance(this, TQUniqueIDManager::Instance()->NextPersistentID(),
                                                    childClass->GetClassCaption());
        if (child)
            InsertEntry(child, k);
    }
}

TQCItem* TQCPersistentChildren::CreateChild(int16_t classCode, int, bool)
{
    const TQCItemClass* cls = FindChildClassByCode(classCode);
    if (!cls)
        return nullptr;
    for (TQCItem* child : Children)
        if (&child->ClassType() == cls)
            return child;
    return nullptr;
}

void TQCPersistentChildren::ClearContents()
{
    BeginUpdate();
    for (TQCItem* child : Children)
        if (TQC* c = AsContainer(child))
            c->ClearContents();
    EndUpdate(true);
}

// ---- TQCShortcut ------------------------------------------------------------

QC_DEFINE_CLASS(TQCShortcut, {
    .Name = "TQCShortcut",
    .Parent = &TQCRoot::StaticClass,
    .FlagOverrides = {{1, pfReadOnly}},
    .ChildClasses = std::vector<TQCClassRef>{},
})

TQCShortcut::TQCShortcut(TQC* parent, int32_t id, const std::string& name) : TQCRoot(parent, id, name) {}

TQCShortcut::~TQCShortcut()
{
    TQObserverManager* m = TQObserverManager::AccessInstance(0);
    if (!m || !Target)
        return;
    // During a delivery the entry must be silenced at once: the shortcut is gone.
    if (m->GetDispatchDepth() > 0)
        m->UnsubscribeAll(this);
    else
        m->Unsubscribe(this, Target, TQObserverHandler::Method(this, &TQCShortcut::TargetChanged));
}

void TQCShortcut::TargetChanged(TQObservedItem* item, TQObservedItem*, TQCChangeFlags flags)
{
    if ((flags & cfDestroying) && item == Target)
        Target = nullptr;
}

void TQCShortcut::SetTarget(TQCItem* item)
{
    auto handler = TQObserverHandler::Method(this, &TQCShortcut::TargetChanged);
    auto forgetTarget = [&] {
        if (Target && Target != item)
            if (TQObserverManager* m = TQObserverManager::AccessInstance(0))
                m->Unsubscribe(this, Target, handler);
    };
    if (!item) {
        forgetTarget();
        Target = nullptr;
        return;
    }
    ParentPathText = item->GetParent() ? item->GetParent()->GetAncestorNamePath(1, ":") : std::string();
    TargetImageIndex = item->ClassType().GetClassImageIndex();
    if (item != this)
        SetDisplayName(ParentPathText + ":" + item->GetDisplayName());
    if (item->ClassType().IsAddressableClass()) {
        forgetTarget();
        Target = item;
        if (item != this)
            TQObserverManager::Instance()->Subscribe(this, item, handler, cfDestroying, false);
    }
    TargetIDPath = item->GetIDPath(true);
}

int32_t TQCShortcut::GetImageIndex() const
{
    return Target ? Target->ClassType().GetClassImageIndex() : TargetImageIndex;
}

// ---- free helpers -----------------------------------------------------------

void ExpandAncestors(TQCItem* item, bool notify, bool recursive)
{
    if (!item)
        return;
    if (recursive) {
        TQC* c = AsContainer(item);
        if (!c)
            return;
        auto expand = [](TQC* x) { x->SetExpanded(true, false, false); };
        expand(c);
        for (TQCFastTraveler t(c); !t.Done; t.Next())
            if (TQC* x = AsContainer(t.Current))
                expand(x);
        return;
    }
    bool anyCollapsed = false;
    for (TQC* p = item->GetParent(); p; p = p->GetParent()) {
        if (!p->GetExpanded()) {
            anyCollapsed = true;
            p->SetExpanded(true, false, false);
        }
    }
    if (notify && anyCollapsed)
        item->Notify(item, cfExpanded, true);
}

TQCItem* FindItemByObjectID(TQC* container, int32_t objectID, const TQCItemClass* cls)
{
    for (TQCFastTraveler t(container); !t.Done; t.Next())
        if (t.Current->GetObjectID() == objectID && (!cls || &t.Current->ClassType() == cls))
            return t.Current;
    return nullptr;
}
