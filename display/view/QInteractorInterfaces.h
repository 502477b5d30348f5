#pragma once
// The two abstract bases through which a control's mouse input travels: the
// interaction manager that a control hands every event to, and the mouse
// interactors registered with it. Both are held by shared references.
#include <cstdint>
#include <memory>

#include "platform/core/Types.h"

class TQInterfacedObject;

namespace platform {
class TControl;
}

enum TQMapEventKind : uint8_t {
    mekButtonDown = 0,
    mekButtonUp = 1,
    mekMove = 2,
    mekDoubleClick = 4,
    mekMouseLeave = 5,
    mekWheelUp = 6,
    mekWheelDown = 7,
};

// An interactor: sets Handled to hide the event from the interactors after it.
// X, Y are client pixels for button and move events, screen coordinates for
// wheel events and (-1, -1) for double click and mouse leave.
class IQMouseInteractor {
public:
    virtual ~IQMouseInteractor() = default;
    virtual void HandleMouseEvent(platform::TControl* sender, uint8_t kind, uint8_t button, uint8_t shift,
                                  int32_t x, int32_t y, bool& handled) = 0;
};

// Interactors are registered as the root of their class; those that are not
// also an IQMouseInteractor keep their place but receive nothing.
using TQInteractorRef = std::shared_ptr<TQInterfacedObject>;

class IQInteractionManager {
public:
    virtual ~IQInteractionManager() = default;
    virtual bool GetEnabled() const = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual int32_t AddInteractor(const TQInteractorRef& interactor, int32_t index) = 0;
    virtual int32_t RemoveInteractor(const TQInteractorRef& interactor) = 0;
    virtual void ReplaceInteractor(const TQInteractorRef& oldInteractor, const TQInteractorRef& newInteractor) = 0;
    virtual void MouseDown(platform::TControl* sender, uint8_t button, uint8_t shift, int32_t x, int32_t y) = 0;
    virtual void MouseMove(platform::TControl* sender, uint8_t shift, int32_t x, int32_t y) = 0;
    virtual void MouseUp(platform::TControl* sender, uint8_t button, uint8_t shift, int32_t x, int32_t y) = 0;
    virtual void MouseWheelUp(platform::TControl* sender, uint8_t shift, TPoint mousePos, bool& handled) = 0;
    virtual void MouseWheelDown(platform::TControl* sender, uint8_t shift, TPoint mousePos, bool& handled) = 0;
    virtual void MouseLeave(platform::TControl* sender) = 0;
    virtual void DblClick(platform::TControl* sender) = 0;
    virtual void ClearInteractors() = 0;
};
