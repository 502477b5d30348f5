#pragma once
// The product's base of every map interaction manager: the gesture engine
// with the click actions other components register as extra Select
// sub-modes (numbered from 5), the hit rectangles of the on-map zoom
// controls, the bus messages that announce a change of mode or sub-mode,
// and the context-menu hooks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/view/QMapInteraction.h"

namespace platform {
class TMenuComponent;
}

struct TB8RegisteredSelectAction {
    const void* Owner = nullptr;
    TQInteractionHandler Callback;
    std::string Caption;
};

class TB8ManagerMapInteractionBase : public TQManagerMapInteractionBase {
public:
    // Mode 2 is Select; registered actions are its sub-modes from this number.
    static constexpr int32_t kSelectMode = 2;
    static constexpr int32_t kFirstActionSubMode = 5;

    TB8ManagerMapInteractionBase() = default;
    ~TB8ManagerMapInteractionBase() override;

    void ModeChanged(int32_t oldMode, int32_t newMode) override;
    void SubModeChanged(int32_t oldSubMode, int32_t newSubMode) override;
    void GetSubModeCaption(int32_t mode, int32_t subMode, std::string& text) override;
    int32_t GetModeImageIndex(int32_t mode) override { return mode + 1000; }
    void Deactivate() override;
    // Runs the registered action of the current sub-mode, if there is one.
    virtual void RunSelectAction(TQMapEvent& event, TQMapEventHistory& history);
    virtual void AddContextMenuItems(platform::TMenuComponent* menu) {}
    // Clears Menu when asked; answers whether it holds anything to show.
    virtual bool BuildContextMenu(platform::TMenuComponent* menu, bool clear);

    TB8RegisteredSelectAction* RegisterSelectAction(const void* owner, const std::string& caption,
                                                    TQInteractionHandler callback);
    // Removes every action of Owner. When the current one goes, the Select
    // mode returns to its default sub-mode first; when an action behind
    // removed ones is current, it stays current under its new number.
    void UnregisterSelectActions(const void* owner);
    int32_t SelectActionCount() const { return static_cast<int32_t>(SelectActions.size()); }
    const TB8RegisteredSelectAction& SelectAction(int32_t i) const { return *SelectActions.at(i); }
    void ClearSelectActions() { SelectActions.clear(); }

    bool ZoomControlsShown = false;
    TRect ZoomInRect{-1, -1, -1, -1};
    TRect ZoomOutRect{-1, -1, -1, -1};
    TRect SliderRect{-1, -1, -1, -1};

protected:
    // Every mode in a rule's mode mask.
    static constexpr uint32_t kAllModes = 0xFFFFFFFFu;

private:
    std::vector<std::unique_ptr<TB8RegisteredSelectAction>> SelectActions;
};
