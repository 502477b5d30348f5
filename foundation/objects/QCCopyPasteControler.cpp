/*
 * Keeps packed byte copies of items that share one class and unpacks them later, either over
 * existing items or into new children of containers. CopyItems fills the buffers, CanPaste decides
 * from the classes and the two counts whether they fit the targets, and Paste repeats that check
 * before it changes anything. Each buffer then goes through UnpackInto, which also resolves the
 * links. A paste reads only the bytes, not the items they were taken from.
 */
#include "foundation/objects/QCCopyPasteControler.h"

#include <memory>
#include <stdexcept>

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QItemStream.h"

TQCCopyPasteControler* TQCCopyPasteControler::AccessInstance(int Request) {
    static std::unique_ptr<TQCCopyPasteControler> instance;
    switch (Request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TQCCopyPasteControler>();
        return instance.get();
    case 2: instance.reset(); return nullptr;
    default: throw std::runtime_error("Illegal request " + std::to_string(Request) + " in AccessInstance");
    }
}

void TQCCopyPasteControler::Clear() {
    Buffers.clear();
    Held = nullptr;
}

void TQCCopyPasteControler::CopyItems(const std::vector<TQCItem*>& List, uint8_t Mode) {
    Clear();
    HeldMode = Mode;
    for (TQCItem* item : List) {
        if (!item) continue;
        // The first non-null item fixes the class. Items of another class are left out, because a
        // paste works with the single class in Held.
        if (!Held) Held = &item->ClassType();
        if (&item->ClassType() != Held) continue;
        try {
            std::vector<uint8_t> data = PackItem(item, true, Mode == 2);
            if (data.empty()) continue;
            Buffers.push_back(std::move(data));
            LastName = item->GetDisplayName();
        } catch (const std::exception&) {
            // An item that cannot be packed is left out; the others are kept.
        }
    }
}

const std::vector<uint8_t>* TQCCopyPasteControler::HeldData(int Index) const {
    if (Index < 0 || Index >= HeldCount()) return nullptr;
    return &Buffers[static_cast<size_t>(Index)];
}

int TQCCopyPasteControler::CanPaste(const std::vector<TQCItem*>& Targets, int Mode) const {
    if (Buffers.empty() || !Held || Targets.empty() || !Targets[0]) return 0;
    const TQCItemClass* targetClass = &Targets[0]->ClassType();
    for (TQCItem* t : Targets)
        if (!t || &t->ClassType() != targetClass) return 0;
    const size_t held = Buffers.size(), count = Targets.size();
    if (Mode == 0) {
        // One copy may go onto any number of targets; otherwise the counts must match, so 3 copies
        // fit 3 targets but not 2.
        if (!(held == 1 || held == count)) return 0;
        return (HeldMode == 1 || targetClass == Held) ? 1 : 0;
    }
    if (Mode == 1) {
        if (!(held == 1 || count == 1 || held == count)) return 0;
        auto* container = dynamic_cast<TQC*>(Targets[0]);
        if (!container) return 0;
        return container->IndexOfChildClass(Held) >= 0 ? 1 : 0;
    }
    return 0;
}

void TQCCopyPasteControler::UnpackInto(TQCItem* Target, const std::vector<uint8_t>& Data) {
    TQCObjLinker* linker = TQCObjLinker::Instance();
    UnpackItem(Target, Data.data(), Data.size(), false, false, linker, HeldMode == 2);
    // Links are looked up from the top of the tree, so a pasted link can lead to an item outside
    // the pasted branch.
    TQCItem* root = Target;
    while (root->GetParent()) root = root->GetParent();
    linker->ResolveLinks(root, nullptr,
                         [root](int32_t id, bool recursive) { return root->FindItemByID(id, recursive, false, false); });
}

int TQCCopyPasteControler::Paste(const std::vector<TQCItem*>& Targets, int Mode) {
    if (!CanPaste(Targets, Mode)) return 0;
    const size_t held = Buffers.size(), count = Targets.size();
    if (Mode == 0) {
        for (size_t i = 0; i < count; ++i) UnpackInto(Targets[i], Buffers[held == 1 ? 0 : i]);
        return 1;
    }
    auto addChild = [this](TQC* target, const std::vector<uint8_t>& data) {
        TQCItem* child = target->AddChildOfClass(Held);
        if (!child) return;
        UnpackInto(child, data);
        // Sent after the unpacking, so whoever hears this notice finds the child's values in
        // place.
        target->Notify(target, cfChildAdded, true);
    };
    // With 3 copies and 3 containers, copy 0 goes into container 0 and so on; a single copy goes
    // into each container. What remains after CanPaste is several copies for one container, which
    // takes them all in order.
    if (held == count || held == 1) {
        for (size_t i = 0; i < count; ++i)
            if (auto* target = dynamic_cast<TQC*>(Targets[i])) addChild(target, Buffers[held == 1 ? 0 : i]);
    } else {
        auto* target = static_cast<TQC*>(Targets[0]);
        for (const auto& data : Buffers) addChild(target, data);
    }
    return 3;
}
