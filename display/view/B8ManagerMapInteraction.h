#pragma once
// The main map's interaction manager: the modes Browsing (never chosen),
// Measure, Select (the default), Route and Draw (only while an object is
// under edit). Per mode it decides what a Ctrl+click and a Ctrl+drag (and,
// in the touch-screen model, a long click) do: run a select action, copy
// locations to the clipboard, place trip markers, or add, insert, move and
// delete points of the object under edit. Three variants of the rules, all
// named "Brakon Default": the default (left drag zooms), the classic (never
// current) and the touch-screen one (left drag pans, long clicks act).
//
// What lives above the map display (clipboard, trip markers, map markers,
// the action table, the current view's heights) is reached through the
// services the shell installs; without them those actions do nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/view/B8ManagerMapInteractionBasicExt.h"

namespace platform {
class TAction;
}

struct TB8MainInteractionServices {
    // A clipboard line for the point: with the height in metres when
    // withHeight and the height is a number (NaN: the model has none there),
    // with the map-grid cell when withGridCell; beep allowed.
    std::function<void(TPoint world, bool withHeight, double height, bool withGridCell, bool beep)> AddLocationLine;
    // The clipboard's automatic copy and its clearing timer: suspended while
    // a drag collects lines; resuming copies what was collected.
    std::function<void(bool suspend)> SuspendAutoCopy;
    // The height at a world point of the current view; NaN without one
    // (no model, or the model's no-data value there).
    std::function<double(TPoint world)> HeightAt;
    // The coordinate dialog for a new map marker at the point.
    std::function<void(void* sender, TPoint world, uint8_t projection)> AddMapMarkerAt;
    // Trip planning: the route solver's markers and active flag.
    std::function<void(bool active)> SetTripPlanning;
    std::function<int32_t()> TripMarkerCount;
    std::function<TPoint(int32_t index)> TripMarker; // 0-based
    std::function<void(TPoint world)> AppendTripMarker;
    std::function<void(int32_t index)> DeleteTripMarker;
    std::function<void(int32_t index, TPoint world)> SetTripMarker;
    std::function<void()> ClearTripMarkers;
    std::function<bool()> TripSolved;
    // An action of the action table by its caption; none when missing.
    std::function<platform::TAction*(const std::string& caption)> FindAction;

    static TB8MainInteractionServices& Get();
};

class TB8ManagerMapInteraction : public TB8ManagerMapInteractionBasicExt {
public:
    static constexpr int32_t kRouteMode = 3;
    static constexpr int32_t kDrawMode = 4;

    TB8ManagerMapInteraction();
    ~TB8ManagerMapInteraction() override;

    int32_t GetModeCount() override { return 5; }
    int32_t GetDefaultMode() override { return kSelectMode; }
    void SetMode(int32_t mode) override;
    int32_t GetSubModeCount(int32_t mode) override;
    int32_t GetRememberedSubModeMode() override { return kDrawMode; }
    void GetModeCaption(int32_t mode, std::string& text) override;
    void GetSubModeCaption(int32_t mode, int32_t subMode, std::string& text) override;
    uint16_t GetModeShortCut(int32_t mode) override;
    int32_t GetCursorCount() override { return 7; }
    int32_t GetCursorID(int32_t index) override;
    void GetCursorName(int32_t index, std::string& text) override;
    int32_t GetCurrentCursor() override;
    bool IsModeEnabled(int32_t mode) override;
    bool IsSubModeEnabled(int32_t mode, int32_t subMode) override;
    void Activate() override;
    void AddContextMenuItems(platform::TMenuComponent* menu) override;
    void RunSelectAction(TQMapEvent& event, TQMapEventHistory& history) override;

    void BuildMainRules(TQManagerInteractionModel& model, bool dragSet, bool selectClick);
    void SetEditActive(bool active);
    void EditTargetChanged(void* sender, void* item, int32_t pointIndex);

    bool GetEditActive() const { return EditActive; }
    bool GetEditPointKind() const { return EditPointKind; }
    int32_t DefaultModelIndex = -1;
    int32_t ClassicModelIndex = -1;
    int32_t TouchModelIndex = -1;
    int32_t AddPointSpacing = 15;

protected:
    void SelectDrag(TQMapEvent& event, TQMapEventHistory& history);
    void SelectDragEnd(TQMapEvent& event, TQMapEventHistory& history);
    void EditClick(TQMapEvent& event, TQMapEventHistory& history);
    void EditDrag(TQMapEvent& event, TQMapEventHistory& history);
    void EditDragEnd(TQMapEvent& event, TQMapEventHistory& history);
    void TripAction(TQMapEvent& event, TQMapEventHistory& history);

private:
    std::unique_ptr<TQManagerInteractionModel> DefaultModel;
    std::unique_ptr<TQManagerInteractionModel> ClassicModel;
    std::unique_ptr<TQManagerInteractionModel> TouchModel;
    bool EditActive = false;
    bool EditPointKind = false;
    int32_t MovePointState = 0;
    TPoint LastDragPixel{-1, -1};
};
