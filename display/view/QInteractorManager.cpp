#include "display/view/QInteractorManager.h"

#include <string>

#include "foundation/base/QInterfaced.h"
#include "foundation/base/QSError.h"

TInteractorInfo::TInteractorInfo(TQInteractorRef interactor) { Assign(std::move(interactor)); }

void TInteractorInfo::Assign(TQInteractorRef interactor) {
    Registered = std::move(interactor);
    Mouse = std::dynamic_pointer_cast<IQMouseInteractor>(Registered);
}

TQInteractorManager::~TQInteractorManager() { TQInteractorManager::ClearInteractors(); }

int32_t TQInteractorManager::AddInteractor(const TQInteractorRef& interactor, int32_t index) {
    if (!interactor) return -1;
    if (index < 0) {
        Interactors.push_back(std::make_unique<TInteractorInfo>(interactor));
        return Count() - 1;
    }
    if (index > Count()) throw EQSError("List index out of bounds (" + std::to_string(index) + ")");
    Interactors.insert(Interactors.begin() + index, std::make_unique<TInteractorInfo>(interactor));
    return index;
}

int32_t TQInteractorManager::RemoveInteractor(const TQInteractorRef& interactor) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (Interactors[i]->Registered == interactor) {
            Interactors.erase(Interactors.begin() + i);
            return i;
        }
    }
    return -1;
}

void TQInteractorManager::ReplaceInteractor(const TQInteractorRef& oldInteractor,
                                            const TQInteractorRef& newInteractor) {
    if (!oldInteractor || !newInteractor) return;
    for (auto& info : Interactors) {
        if (info->Registered == oldInteractor) {
            info->Assign(newInteractor);
            return;
        }
    }
}

void TQInteractorManager::ClearInteractors() { Interactors.clear(); }

void TQInteractorManager::Dispatch(platform::TControl* sender, uint8_t kind, uint8_t button, uint8_t shift,
                                   int32_t x, int32_t y, bool& handled) {
    if (!Enabled) return;
    // By index: an interactor may register or remove others while it handles an event.
    for (size_t i = 0; i < Interactors.size(); ++i) {
        const std::shared_ptr<IQMouseInteractor> mouse = Interactors[i]->Mouse;
        if (!mouse) continue;
        mouse->HandleMouseEvent(sender, kind, button, shift, x, y, handled);
        if (handled) return;
    }
}

void TQInteractorManager::MouseDown(platform::TControl* sender, uint8_t button, uint8_t shift, int32_t x,
                                    int32_t y) {
    LastButton = button;
    bool handled = false;
    Dispatch(sender, mekButtonDown, button, shift, x, y, handled);
}

void TQInteractorManager::MouseMove(platform::TControl* sender, uint8_t shift, int32_t x, int32_t y) {
    bool handled = false;
    Dispatch(sender, mekMove, LastButton, shift, x, y, handled);
}

void TQInteractorManager::MouseUp(platform::TControl* sender, uint8_t button, uint8_t shift, int32_t x,
                                  int32_t y) {
    bool handled = false;
    Dispatch(sender, mekButtonUp, button, shift, x, y, handled);
}

void TQInteractorManager::MouseLeave(platform::TControl* sender) {
    bool handled = false;
    Dispatch(sender, mekMouseLeave, 0, 0, -1, -1, handled);
}

void TQInteractorManager::DblClick(platform::TControl* sender) {
    bool handled = false;
    Dispatch(sender, mekDoubleClick, 0, 0, -1, -1, handled);
}

void TQInteractorManager::MouseWheelUp(platform::TControl* sender, uint8_t shift, TPoint mousePos,
                                       bool& handled) {
    Dispatch(sender, mekWheelUp, 2, shift, mousePos.X, mousePos.Y, handled);
}

void TQInteractorManager::MouseWheelDown(platform::TControl* sender, uint8_t shift, TPoint mousePos,
                                         bool& handled) {
    Dispatch(sender, mekWheelDown, 2, shift, mousePos.X, mousePos.Y, handled);
}
