/*
 * Holds one shared object that stands between its callers and a single interaction manager. Nearly
 * every call goes through GetManager, which runs the stored factory when there is no manager yet,
 * so even a plain question such as the current mode can create one. Deactivate and the zoom
 * control setters test the pointer instead. A factory set once the manager exists does not replace
 * it.
 */
#include "display/view/B8ControlerMainMapInteractor.h"

#include "foundation/base/QSError.h"

namespace {
// Set by request 1 and cleared by request 2 or by the destructor of the object it points to.
TB8ControlerMainMapInteractor* gB8ControlerMainMapInteractor = nullptr;
} // namespace

TB8ControlerMainMapInteractor* TB8ControlerMainMapInteractor::AccessInstance(int request) {
    switch (request) {
    case 0: return gB8ControlerMainMapInteractor;
    case 1:
        if (!gB8ControlerMainMapInteractor) gB8ControlerMainMapInteractor = new TB8ControlerMainMapInteractor();
        return gB8ControlerMainMapInteractor;
    // Only the pointer is dropped: the object is not deleted here, and a later request 1 makes a
    // new one.
    case 2: gB8ControlerMainMapInteractor = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

// The destructor clears the global, so a second call deletes null, which does nothing.
void TB8ControlerMainMapInteractor::ReleaseInstance() { delete gB8ControlerMainMapInteractor; }

TB8ControlerMainMapInteractor::TB8ControlerMainMapInteractor() {
    // With this default in place, GetManager finds no factory only if an empty function was set
    // afterwards.
    SetManagerClass<TB8ManagerMapInteractionBase>();
}

TB8ControlerMainMapInteractor::~TB8ControlerMainMapInteractor() {
    // The test keeps an object other than the shared one from clearing the global. It is cleared
    // before the manager goes, so code run by the manager's destruction gets null from request 0
    // and not a half destroyed object.
    if (gB8ControlerMainMapInteractor == this) gB8ControlerMainMapInteractor = nullptr;
    Manager.reset();
}

TB8ManagerMapInteractionBase* TB8ControlerMainMapInteractor::GetManager() {
    if (!Manager) {
        if (!ManagerClass) throw EQSError("No interaction manager class is set for the main map");
        Manager = ManagerClass();
    }
    return Manager.get();
}

int32_t TB8ControlerMainMapInteractor::GetModeCount() { return GetManager()->GetModeCount(); }
int32_t TB8ControlerMainMapInteractor::GetMode() { return GetManager()->GetMode(); }
int32_t TB8ControlerMainMapInteractor::GetDefaultMode() { return GetManager()->GetDefaultMode(); }
void TB8ControlerMainMapInteractor::SetMode(int32_t mode) { GetManager()->SetMode(mode); }
int32_t TB8ControlerMainMapInteractor::GetDefaultSubMode(int32_t mode) { return GetManager()->GetDefaultSubMode(mode); }

void TB8ControlerMainMapInteractor::GetModeCaption(int32_t mode, std::string& text) {
    GetManager()->GetModeCaption(mode, text);
}

void TB8ControlerMainMapInteractor::GetFullModeCaption(int32_t mode, int32_t subMode, std::string& text) {
    GetManager()->GetCaption(mode, subMode, text);
}

uint16_t TB8ControlerMainMapInteractor::GetModeShortCut(int32_t mode) { return GetManager()->GetModeShortCut(mode); }
int32_t TB8ControlerMainMapInteractor::GetModeImageIndex(int32_t mode) { return GetManager()->GetModeImageIndex(mode); }
int32_t TB8ControlerMainMapInteractor::GetCursorCount() { return GetManager()->GetCursorCount(); }
int32_t TB8ControlerMainMapInteractor::GetCursorNumber(int32_t index) { return GetManager()->GetCursorID(index); }

void TB8ControlerMainMapInteractor::GetCursorResourceName(int32_t index, std::string& name) {
    GetManager()->GetCursorName(index, name);
}

int32_t TB8ControlerMainMapInteractor::GetCurrentCursor() { return GetManager()->GetCurrentCursor(); }
void TB8ControlerMainMapInteractor::Activate() { GetManager()->Activate(); }

// Bypasses GetManager, which would build a manager just to deactivate it.
void TB8ControlerMainMapInteractor::Deactivate() {
    if (Manager) Manager->Deactivate();
}

bool TB8ControlerMainMapInteractor::IsModeEnabled(int32_t mode) { return GetManager()->IsModeEnabled(mode); }

void TB8ControlerMainMapInteractor::HandleEvent(TQMapEvent& event, uint8_t ignoreShift) {
    GetManager()->HandleEvent(event, ignoreShift);
}

void TB8ControlerMainMapInteractor::HandleKeyState(uint8_t shift) { GetManager()->ShiftStateChanged(shift); }

TB8RegisteredSelectAction* TB8ControlerMainMapInteractor::RegisterSelectAction(const void* owner,
                                                                               const std::string& caption,
                                                                               TQInteractionHandler callback) {
    // The handler came by value and is not used again here, so it can be moved on.
    return GetManager()->RegisterSelectAction(owner, caption, std::move(callback));
}

void TB8ControlerMainMapInteractor::UnregisterSelectActions(const void* owner) {
    GetManager()->UnregisterSelectActions(owner);
}

// Without a manager the flag is dropped, not kept for one built later, so it must be set again
// then. The same holds for the three rectangles below.
void TB8ControlerMainMapInteractor::SetZoomControlsShown(bool flag) {
    if (Manager) Manager->ZoomControlsShown = flag;
}

void TB8ControlerMainMapInteractor::SetZoomControlTopRect(const TRect& rect) {
    if (Manager) Manager->ZoomInRect = rect;
}

void TB8ControlerMainMapInteractor::SetZoomControlBottomRect(const TRect& rect) {
    if (Manager) Manager->ZoomOutRect = rect;
}

void TB8ControlerMainMapInteractor::SetZoomControlMiddleRect(const TRect& rect) {
    if (Manager) Manager->SliderRect = rect;
}
