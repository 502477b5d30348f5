// Arbitrary bytes as the registry file under a settings tree: loading the
// tree never faults, saving it is one write of the file, and a second tree
// loaded from what was saved holds the same values and saves the same file.
#include "foundation/app/QCursorManager.h"
#include "foundation/objects/B8QCSettingsTree.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "fuzz/FuzzSupport.h"
#include "platform/core/Registry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

const char* const kKey = "Software\\Fuzz\\Settings";

// Two groups of every kind of node, the value names 1 to 14.
std::unique_ptr<TB8SettingTree> MakeTree()
{
    static const TB8SettingType kinds[] = {stCheck, stRadio, stRadio,     stRadio,     stColor,
                                           stIntButton, stStrButton, stRadio, stRadio, stCheck,
                                           stStrButton, stIntButton, stButton, stUnknown};
    auto tree = NewItem<TB8SettingTree>(nullptr, 1, "Settings");
    TQC* folder = nullptr;
    int32_t id = 1;
    for (TB8SettingType kind : kinds) {
        if (id == 1 || id == 8)
            folder = static_cast<TQC*>(tree->AddChildOfClass(&TB8SettingFolder::StaticClass()));
        auto* node = static_cast<TB8SettingNode*>(folder->AddChildOfClass(&TB8SettingNode::StaticClass()));
        node->SetSettingID(id++);
        node->SetSettingType(kind);
        if (kind == stIntButton) {
            node->Minimum = 0;
            node->Maximum = 100;
        }
    }
    return tree;
}

bool SameValues(TB8SettingTree* a, TB8SettingTree* b)
{
    for (int32_t id = 1; id <= 14; ++id) {
        auto* x = dynamic_cast<TB8SettingNode*>(a->FindSetting(id));
        auto* y = dynamic_cast<TB8SettingNode*>(b->FindSetting(id));
        if (!x || !y || x->GetBoolValue() != y->GetBoolValue() || x->GetIntValue() != y->GetIntValue() ||
            x->GetStrValue() != y->GetStrValue())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fuzzsupport::WriteScratchFile("settings.txt", data, size);
    platform::SetRegistryFile(file);
    {
        auto first = MakeTree();
        first->LoadAll(kKey);
        const uint64_t writes = platform::RegistryFileWrites();
        first->SaveAll(kKey);
        if (platform::RegistryFileWrites() != writes + 1)
            __builtin_trap(); // one write for the whole tree
        const std::string saved = fuzzsupport::ReadScratchFile(file);

        platform::SetRegistryFile(file); // read back from the file itself
        auto second = MakeTree();
        second->LoadAll(kKey);
        if (!SameValues(first.get(), second.get()))
            __builtin_trap();
        second->SaveAll(kKey);
        if (fuzzsupport::ReadScratchFile(file) != saved)
            __builtin_trap();
    }
    platform::SetRegistryFile(fuzzsupport::ScratchFolder() + "/unused.txt");
    TQObserverManager::ReleaseInstance();
    TQUniqueIDManager::ReleaseInstance();
    TQCursorManager::ReleaseInstance();
    return 0;
}
