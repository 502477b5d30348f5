/*
 * Saves and restores the screen's cursor number through a stack, and passes each change to the
 * window layer. The pushing, popping and resetting methods end in SetScreenCursor, which records
 * the number and then calls the hook if one is installed. The number and both hooks are shared by
 * the whole program, while the stack belongs to the manager object.
 */
#include "foundation/app/QCursorManager.h"

#include "foundation/base/QAccess.h"

namespace {

TQCursorManager* gQCursorManager = nullptr;
int gScreenCursor = crDefault;
std::function<void(int)>& ScreenHook() {
    static std::function<void(int)> hook;
    return hook;
}
std::function<void(const std::string&, int)>& Loader() {
    static std::function<void(const std::string&, int)> loader;
    return loader;
}
} // namespace

TQCursorManager* TQCursorManager::AccessInstance(int request, CreateFn create) {
    return AccessInstanceOf(gQCursorManager, request, create);
}

void TQCursorManager::ReleaseInstance() { delete AccessInstance(0); }

TQCursorManager::TQCursorManager() = default;

TQCursorManager::~TQCursorManager() {
    // A deleted shared instance must not stay reachable through the pointer.
    if (gQCursorManager == this) gQCursorManager = nullptr;
    SetScreenCursor(crDefault);
}

void TQCursorManager::PushCursor(int cursor) {
    // Saves the cursor shown now, not the new one: with 0 showing, PushCursor(-11) stacks "0" and
    // shows -11, and the matching PopCursor shows 0 again.
    stack_.push_back(std::to_string(ScreenCursor()));
    SetScreenCursor(cursor);
}

void TQCursorManager::PopCursor() {
    if (stack_.empty()) {
        SetScreenCursor(crDefault);
        return;
    }
    // A saved text that cannot be read as an int leaves the default here, and its entry is still
    // removed below, so later pops go on with the older ones.
    int cursor = crDefault;
    try {
        cursor = std::stoi(stack_.back());
    } catch (...) {
    }
    stack_.pop_back();
    SetScreenCursor(cursor);
}

void TQCursorManager::ResetCursors() {
    stack_.clear();
    SetScreenCursor(crDefault);
}

const std::vector<TQCursorManager::CursorResource>& TQCursorManager::MapCursors() {
    static const std::vector<CursorResource> cursors = {
        {"QMapZoomUpDn", 11},        {"QMapZoomRect", 12},     {"QMapPan", 13},
        {"QMapSelect", 14},          {"QMapEditSelRect", 15},  {"QMapEditAddPoint", 16},
        {"QMapEditInsPoint", 17},    {"QMapEditDelPoint", 18}, {"QMapEditClearPoints", 19},
        {"QMapEditMovePoint", 20},   {"QMapEditMoveSel", 21},  {"QMapEditRotSel", 22},
        {"QMapEditScaleSel", 23},    {"QMapEditMoveImage", 24}, {"QMapEditGrabNE", 25}};
    return cursors;
}

void TQCursorManager::RegisterCursors() {
    for (const auto& c : MapCursors()) LoadCursor(c.name, c.number);
}

int TQCursorManager::ScreenCursor() { return gScreenCursor; }

void TQCursorManager::SetScreenCursor(int cursor) {
    // Recorded before the hook runs, so a hook that asks ScreenCursor gets the new number. The
    // hook is called even when the number is unchanged.
    gScreenCursor = cursor;
    if (ScreenHook()) ScreenHook()(cursor);
}

void TQCursorManager::SetScreenHook(std::function<void(int)> hook) { ScreenHook() = std::move(hook); }

void TQCursorManager::SetCursorLoader(std::function<void(const std::string&, int)> loader) {
    Loader() = std::move(loader);
}

void TQCursorManager::LoadCursor(const std::string& resource, int number) {
    if (Loader()) Loader()(resource, number);
}
