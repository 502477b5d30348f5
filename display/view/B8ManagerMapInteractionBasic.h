#pragma once
// The interaction manager of a map that can only be browsed, and the one
// place where zooming and panning by mouse are decided: the rule builder
// (wheel, click, drag and rectangle zoom, drag pan, the on-map zoom
// controls) that richer models reuse with two switches, the handlers that
// carry the gestures out on the map control, and the zoom slider's ladder
// of 19 scales with its conversions.
#include <cstdint>
#include <memory>
#include <string>

#include "display/view/B8ManagerMapInteractionBase.h"

class TB8ManagerMapInteractionBasic : public TB8ManagerMapInteractionBase {
public:
    static constexpr int32_t kSliderSteps = 18;

    TB8ManagerMapInteractionBasic();
    ~TB8ManagerMapInteractionBasic() override;

    void HandleEvent(TQMapEvent& event, uint8_t ignoreShift) override;

    // Names the model; clears its rules when asked; adds the browsing rules.
    // DragSet: left drag zooms and right drag pans (else left drag pans and
    // a right drag draws a zoom rectangle); SelectClick: a left click held
    // 300 ms or more is a select click in mode 2.
    void BuildBrowsingRules(TQManagerInteractionModel& model, const std::string& name, bool clear, bool dragSet,
                            bool selectClick);
    void AddZoomControlRules(TQManagerInteractionModel& model, bool clear);

    // Zooms on the event's map control.
    void ZoomToScale(TQMapEvent& event, double scale);
    void ZoomAroundPoint(TQMapEvent& event, bool keepPoint, double factor);
    void ZoomAtEvent(TQMapEvent& event, double factor);

    // The ladder: position 0 is the closest view.
    static double ZoomSliderScale(int32_t position);
    static double SliderPosToScale(double position);
    static double ScaleToSliderPos(double scale);
    static double SliderYToScale(const TRect& sliderRect, int32_t y);
    static int32_t ScaleToSliderY(const TRect& sliderRect, double scale);

    TQManagerInteractionModel* GetBrowsingModel() const { return BrowsingModel.get(); }
    const TRect& GetRubberBand() const { return RubberBand; }

    double ClickZoomFactor = 3.0;
    double WheelZoomFactor = 2.2;

protected:
    // Handlers of the rules.
    void ZoomInButton(TQMapEvent& event, TQMapEventHistory& history);
    void ZoomOutButton(TQMapEvent& event, TQMapEventHistory& history);
    void SliderClick(TQMapEvent& event, TQMapEventHistory& history);
    void SliderDrag(TQMapEvent& event, TQMapEventHistory& history);
    void WheelZoom(TQMapEvent& event, bool in);
    void ClickZoom(TQMapEvent& event, bool in);
    void DragPan(TQMapEvent& event, TQMapEventHistory& history);
    void DragZoom(TQMapEvent& event, TQMapEventHistory& history);
    void QuickDrawOff(TQMapEvent& event, TQMapEventHistory& history);
    void RubberBandMove(TQMapEvent& event, TQMapEventHistory& history);
    void RectangleZoom(TQMapEvent& event, TQMapEventHistory& history);
    void RubberBandOff(TQMapEvent& event, TQMapEventHistory& history);

    // The pixel of a history entry; the newest entry's is the event's
    // (entries take their position only after the rules ran).
    TPoint EntryPixel(const TQMapEventHistoryEntry& entry) const;

private:
    void SetBand(TQMapEvent& event, const TRect& band);

    std::unique_ptr<TQManagerInteractionModel> BrowsingModel;
    TRect RubberBand{-1, -1, -1, -1};
    const TQMapEvent* CurrentEvent = nullptr;
};
