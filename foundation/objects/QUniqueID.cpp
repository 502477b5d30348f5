/*
 * Issues numeric IDs from a session and a persistent counter, registers item classes and holds
 * string lists, each through a singleton reached by a request code. RegisterItemClassTree walks
 * from the root classes and feeds one vector of entries, which the look-ups, class lists and
 * sorting then share. An index returned by RegisterClass therefore holds only until Sort or Clear.
 */
#include "foundation/objects/QUniqueID.h"

#include "foundation/base/QAccess.h"
#include "foundation/objects/QCItem.h"
#include "foundation/base/QSError.h"

#include <algorithm>

namespace {

// Forgets the singleton and frees it.
template <class T>
void Release(T* (*access)(int))
{
    // Request 0 avoids creating an instance just to free it; a null result makes the delete a
    // no-op. Forgetting comes first, so the static pointer never refers to a freed object.
    T* instance = access(0);
    access(2);
    delete instance;
}

// One past the last ID: 2147483647 is still issued.
constexpr int64_t kIDLimit = int64_t(INT32_MAX) + 1;

int32_t Issue(int64_t& counter, const char* kind)
{
    // Checked before the increment, so the counter stays at the limit and later calls throw as
    // well.
    if (counter >= kIDLimit)
        throw EQSError(std::string("No more ") + kind + " unique IDs: the 32-bit range is used up");
    return static_cast<int32_t>(counter++);
}

} // namespace

TQUniqueIDManager* TQUniqueIDManager::AccessInstance(int request)
{
    static TQUniqueIDManager* instance = nullptr;
    return AccessInstanceOf(instance, request);
}

void TQUniqueIDManager::ReleaseInstance() { Release(&TQUniqueIDManager::AccessInstance); }

int32_t TQUniqueIDManager::NextSessionID() { return Issue(SessionCounter, "session"); }

int32_t TQUniqueIDManager::NextPersistentID() { return Issue(PersistentCounter, "persistent"); }

void TQUniqueIDManager::RaiseSessionID(int32_t id)
{
    // The counter is the next ID to issue, so an equal ID must push it on: at 5, raising by 5
    // gives 6 and raising by 4 changes nothing. Widening before the addition keeps INT32_MAX from
    // overflowing.
    if (SessionCounter <= id)
        SessionCounter = int64_t(id) + 1;
}

void TQUniqueIDManager::RaisePersistentID(int32_t id)
{
    if (PersistentCounter <= id)
        PersistentCounter = int64_t(id) + 1;
}

TQClassManager* TQClassManager::AccessInstance(int request)
{
    static TQClassManager* instance = nullptr;
    // The derived class is created here because TQCClassManager::Instance casts this pointer down.
    return AccessInstanceOf<TQClassManager>(instance, request, [] { return static_cast<TQClassManager*>(new TQCClassManager()); });
}

void TQClassManager::ReleaseInstance() { Release(&TQClassManager::AccessInstance); }

int TQClassManager::RegisterClass(const TQCItemClass* cls, uint32_t categories)
{
    // Registering a class again merges its categories: 1, then 4, leaves one entry with 5 at the
    // same index.
    int index = IndexOfClass(cls);
    if (index >= 0) {
        Entries[static_cast<size_t>(index)].Categories |= categories;
        return index;
    }
    Entries.push_back({cls, categories});
    return static_cast<int>(Entries.size()) - 1;
}

int TQClassManager::IndexOfClass(const TQCItemClass* cls) const
{
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Class == cls)
            return static_cast<int>(i);
    return -1;
}

void TQClassManager::FillClassList(TQClassLines& list, bool allClasses, uint32_t mask) const
{
    list.clear();
    for (const auto& e : Entries)
        if (allClasses || static_cast<int32_t>(mask & e.Categories) > 0)
            list.emplace_back(e.Class->GetClassCaption(), e.Class);
}

void TQClassManager::Sort(bool byCaption)
{
    // Every registered class here is an item class, so every pair compares.
    const size_t n = Entries.size();
    // A bubble sort that ends after a pass without exchanges. Only strictly greater neighbours
    // swap, so equal names keep their order, and writing pass + 1 < n avoids unsigned wrap on an
    // empty list.
    for (size_t pass = 0; pass + 1 < n; ++pass) {
        bool exchanged = false;
        for (size_t i = 0; i + 1 < n; ++i) {
            const TQCItemClass* a = Entries[i].Class;
            const TQCItemClass* b = Entries[i + 1].Class;
            const bool greater = byCaption ? a->GetClassCaption() > b->GetClassCaption()
                                           : std::string(a->GetClassName()) > b->GetClassName();
            if (greater) {
                std::swap(Entries[i], Entries[i + 1]);
                exchanged = true;
            }
        }
        if (!exchanged)
            break;
    }
}

const TQCItemClass* TQCClassManager::FindClassByCode(int16_t code) const
{
    // The first entry with the code wins, so Sort can change the result if two classes share one.
    for (const auto& e : Entries)
        if (e.Class && e.Class->GetClassCode() == code)
            return e.Class;
    return nullptr;
}

namespace {

void RegisterBelow(TQClassManager& classes, const TQCItemClass* cls, std::vector<int16_t>& codes)
{
    // Freshness goes by class code, not by pointer. The code is recorded before any recursion,
    // which ends cycles such as a folder class that allows itself as a child.
    auto fresh = [&](const TQCItemClass* c) {
        if (!c || std::find(codes.begin(), codes.end(), c->GetClassCode()) != codes.end())
            return false;
        codes.push_back(c->GetClassCode());
        classes.RegisterClass(c, c->GetClassCategories());
        return true;
    };
    for (int i = 0, n = cls->GetBridgeClassCount(); i < n; ++i)
        if (const TQCItemClass* b = cls->GetBridgeClass(i); fresh(b))
            RegisterBelow(classes, b, codes);
    if (!cls->IsContainerClass())
        return;
    for (int i = 0, n = cls->GetChildClassCount(); i < n; ++i) {
        const TQCItemClass* child = cls->GetChildClass(i);
        if (!fresh(child))
            continue;
        // Ancestors bypass the code list, so one met later as a child still has its own subtree
        // walked. An ancestor without categories is skipped, but the climb goes on above it.
        for (const TQCItemClass* p = child->GetParentClass(); p; p = p->GetParentClass())
            if (p->GetClassCategories() != 0)
                classes.RegisterClass(p, p->GetClassCategories());
        RegisterBelow(classes, child, codes);
    }
}

} // namespace

void RegisterItemClassTree(TQClassManager& classes, const std::vector<const TQCItemClass*>& rootClasses)
{
    std::vector<int16_t> codes;
    for (const TQCItemClass* root : rootClasses) {
        if (!root)
            continue;
        classes.RegisterClass(root, root->GetClassCategories());
        // The code list is shared by all roots, so a subtree reached from one is not walked again
        // from the next.
        codes.push_back(root->GetClassCode());
        RegisterBelow(classes, root, codes);
    }
}

TQStrListManager* TQStrListManager::AccessInstance(int request)
{
    static TQStrListManager* instance = nullptr;
    return AccessInstanceOf(instance, request);
}

void TQStrListManager::ReleaseInstance() { Release(&TQStrListManager::AccessInstance); }

TQStringList* TQStrListManager::Add(std::unique_ptr<TQStringList> list)
{
    // Growing the vector moves only the owning pointers, so the returned list stays valid until
    // Clear or ReleaseInstance.
    Lists.push_back(std::move(list));
    return Lists.back().get();
}
