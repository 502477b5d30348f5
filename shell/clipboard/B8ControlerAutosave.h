#pragma once
// Saves the user's map objects and icons on a timer while they have unsaved
// changes.
#include <cstdint>
#include <functional>
#include <memory>

class TQCFileIOManItem;
namespace platform {
class TTimer;
}

class TB8ControlerAutosave {
public:
    static TB8ControlerAutosave* AccessInstance(int Request);
    static TB8ControlerAutosave* Instance() { return AccessInstance(1); }
    static void ReleaseInstance() { AccessInstance(2); }

    TB8ControlerAutosave();
    ~TB8ControlerAutosave();

    bool Enabled = true;
    bool GetSaveIcons() const { return SaveIcons; }
    bool GetSaveUserObjects() const { return SaveUserObjects; }
    void SetSaveIcons(bool On) { SaveIcons = On; }
    void SetSaveUserObjects(bool On) { SaveUserObjects = On; }
    // Minutes, held to 1..30.
    void SetInterval(int32_t Minutes);
    uint32_t IntervalMs() const;

    // The registered files of the two user roots; the data manager's when
    // not set.
    std::function<TQCFileIOManItem*()> UserObjectsFile;
    std::function<TQCFileIOManItem*()> UserIconsFile;

    // One tick of the timer; answers whether anything was saved.
    bool Tick();

private:
    std::unique_ptr<platform::TTimer> Timer;
    bool SaveIcons = true;
    bool SaveUserObjects = true;
    // One GUI thread: a tick that comes while a save runs (a nested event
    // loop) finds the lock taken and saves nothing.
    bool Saving = false;
};
