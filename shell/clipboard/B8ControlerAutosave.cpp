/*
 * Saves the user's objects and icons when the timer ticks and at least one of the two files has
 * changed. The timer starts with the singleton, and each tick finds the files through the two
 * hooks or, where a hook is not set, through the data manager's roots.
 */
#include "shell/clipboard/B8ControlerAutosave.h"

#include <algorithm>

#include "foundation/app/QCAbsManager.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/base/QSError.h"
#include "foundation/files/QFileIOManager.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/gui/Timer.h"

namespace {
// Null when the manager, the file manager or the root does not exist; Tick then passes over that
// file.
TQCFileIOManItem* ManagedFile(bool icons) {
    auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0));
    TQCFileIOManager* files = TQCFileIOManager::AccessInstance(0);
    if (!manager || !files) return nullptr;
    TQCItem* root = icons ? static_cast<TQCItem*>(manager->GetUserIconsRoot())
                          : static_cast<TQCItem*>(manager->GetUserObjectsRoot());
    return root ? files->FindFile(root) : nullptr;
}
} // namespace

// Request 0 only looks and may return null, 1 creates on demand, and 2 destroys the instance
// together with its timer.
TB8ControlerAutosave* TB8ControlerAutosave::AccessInstance(int Request) {
    static std::unique_ptr<TB8ControlerAutosave> instance;
    switch (Request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerAutosave>();
        return instance.get();
    case 2: instance.reset(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(Request) + " in AccessInstance");
    }
}

TB8ControlerAutosave::TB8ControlerAutosave() : Timer(std::make_unique<platform::TTimer>()) {
    // Ten minutes, until SetInterval is called.
    Timer->SetInterval(600000);
    Timer->OnTimer = [this](platform::TTimer*) { Tick(); };
    Timer->SetEnabled(true);
}

TB8ControlerAutosave::~TB8ControlerAutosave() = default;

void TB8ControlerAutosave::SetInterval(int32_t Minutes) {
    // Widened to 64 bits before multiplying, since 40000 minutes would already overflow 32. 0
    // gives one minute and 45 gives thirty.
    const int64_t ms = std::clamp<int64_t>(static_cast<int64_t>(Minutes) * 60000, 60000, 1800000);
    Timer->SetInterval(static_cast<uint32_t>(ms));
}

uint32_t TB8ControlerAutosave::IntervalMs() const { return Timer->Interval(); }

bool TB8ControlerAutosave::Tick() {
    TQCFileIOManItem* objects = UserObjectsFile ? UserObjectsFile() : ManagedFile(false);
    TQCFileIOManItem* icons = UserIconsFile ? UserIconsFile() : ManagedFile(true);
    const bool saveObjects = SaveUserObjects && objects && objects->GetModified();
    const bool saveIcons = SaveIcons && icons && icons->GetModified();
    if (!Enabled || !(saveObjects || saveIcons)) return false;
    if (Saving) return false;
    TQCursorManager* cursors = TQCursorManager::Instance();
    cursors->PushCursor(crHourGlass);
    Saving = true;
    try {
        if (SaveUserObjects && objects) objects->Save(false, true);
        if (SaveIcons && icons) icons->Save(false, true);
    } catch (const std::exception&) {
        // The tick never reports: what could be saved is saved.
    }
    Saving = false;
    // Placed after the catch so that the hourglass is taken off again when a save throws.
    cursors->PopCursor();
    return true;
}
