#pragma once
// The browsing manager with a second mode, Measure, in which Ctrl+clicks
// and Ctrl+drags put points on the ruler, and the map context menu that a
// Ctrl+right-click opens in every mode but Browsing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/view/B8ManagerMapInteractionBasic.h"

namespace platform {
class TAction;
class TCanvas;
class TMenuItem;
class TPopupMenu;
} // namespace platform

class TB8ManagerMapInteractionBasicExt : public TB8ManagerMapInteractionBasic {
public:
    static constexpr int32_t kMeasureMode = 1;

    // The shell's ruler commands ("Remove Last Point", "Clear Ruler"):
    // 0 the first, 1 the second; none when the shell has not installed them.
    using TRulerActionHook = std::function<platform::TAction*(int which)>;
    static void SetRulerActionHook(TRulerActionHook hook);

    TB8ManagerMapInteractionBasicExt();
    ~TB8ManagerMapInteractionBasicExt() override;

    int32_t GetModeCount() override { return 2; }
    void SetMode(int32_t mode) override;
    int32_t GetSubModeCount(int32_t mode) override;
    void SetSubMode(int32_t subMode) override;
    int32_t GetDefaultSubMode(int32_t mode) override { return 0; }
    void GetModeCaption(int32_t mode, std::string& text) override;
    void GetSubModeCaption(int32_t mode, int32_t subMode, std::string& text) override;
    int32_t GetCursorCount() override { return 3; }
    int32_t GetCursorID(int32_t index) override;
    void GetCursorName(int32_t index, std::string& text) override;
    int32_t GetCurrentCursor() override;
    bool IsModeEnabled(int32_t mode) override { return mode == 0 || mode == kMeasureMode; }
    void AddContextMenuItems(platform::TMenuComponent* menu) override;
    bool BuildContextMenu(platform::TMenuComponent* menu, bool clear) override;

    void BuildMeasureRules(TQManagerInteractionModel& model, const std::string& name, bool clear, bool dragSet,
                           bool selectClick);
    TQManagerInteractionModel* GetRulerModel() const { return RulerModel.get(); }
    // Made on the first Ctrl+right-click.
    platform::TPopupMenu* GetContextMenu() const { return ContextMenu.get(); }

    // Paints a menu header: a raised frame, the caption in bold without a
    // leading "&".
    static void PaintMenuHeader(platform::TCanvas& canvas, const TRect& rect, const std::string& caption);

protected:
    void ShowContextMenu(TQMapEvent& event, TQMapEventHistory& history);
    void AddMeasurePoint(TQMapEvent& event, TQMapEventHistory& history);
    void DragMeasure(TQMapEvent& event, TQMapEventHistory& history);
    void EndDragMeasure(TQMapEvent& event, TQMapEventHistory& history);

private:
    std::unique_ptr<TQManagerInteractionModel> RulerModel;
    std::unique_ptr<platform::TPopupMenu> ContextMenu;
};
