#pragma once
// The one place through which the program reaches the main map's
// interaction manager: it knows which manager class to build, builds it on
// first need, owns it, and forwards the questions and commands of the map
// control, the main window, the cursor manager, the actions and the
// overlays to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/view/B8ManagerMapInteractionBase.h"

class TB8ControlerMainMapInteractor {
public:
    using TManagerClass = std::function<std::unique_ptr<TB8ManagerMapInteractionBase>()>;

    // 0 the instance or none, 1 the instance (created on first use), 2
    // forget it; any other request raises.
    static TB8ControlerMainMapInteractor* AccessInstance(int request);
    static TB8ControlerMainMapInteractor* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TB8ControlerMainMapInteractor();
    ~TB8ControlerMainMapInteractor();
    TB8ControlerMainMapInteractor(const TB8ControlerMainMapInteractor&) = delete;
    TB8ControlerMainMapInteractor& operator=(const TB8ControlerMainMapInteractor&) = delete;

    // Set before anything asks for the manager.
    void SetManagerClass(TManagerClass managerClass) { ManagerClass = std::move(managerClass); }
    template <class T>
    void SetManagerClass() {
        ManagerClass = [] { return std::unique_ptr<TB8ManagerMapInteractionBase>(new T()); };
    }
    TB8ManagerMapInteractionBase* GetManager();
    bool HasManager() const { return Manager != nullptr; }

    int32_t GetModeCount();
    int32_t GetMode();
    int32_t GetDefaultMode();
    void SetMode(int32_t mode);
    int32_t GetDefaultSubMode(int32_t mode);
    void GetModeCaption(int32_t mode, std::string& text);
    void GetFullModeCaption(int32_t mode, int32_t subMode, std::string& text);
    uint16_t GetModeShortCut(int32_t mode);
    int32_t GetModeImageIndex(int32_t mode);
    int32_t GetCursorCount();
    int32_t GetCursorNumber(int32_t index);
    void GetCursorResourceName(int32_t index, std::string& name);
    int32_t GetCurrentCursor();
    void Activate();
    // Nothing when no manager exists yet.
    void Deactivate();
    bool IsModeEnabled(int32_t mode);
    void HandleEvent(TQMapEvent& event, uint8_t ignoreShift);
    void HandleKeyState(uint8_t shift);
    TB8RegisteredSelectAction* RegisterSelectAction(const void* owner, const std::string& caption,
                                                    TQInteractionHandler callback);
    void UnregisterSelectActions(const void* owner);

    // These act only on a manager that already exists.
    void SetZoomControlsShown(bool flag);
    void SetZoomControlTopRect(const TRect& rect);
    void SetZoomControlBottomRect(const TRect& rect);
    void SetZoomControlMiddleRect(const TRect& rect);

private:
    std::unique_ptr<TB8ManagerMapInteractionBase> Manager;
    TManagerClass ManagerClass;
};
