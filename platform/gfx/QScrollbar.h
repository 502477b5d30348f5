#pragma once
// A scroll bar that is not a window of its own: its owner gives it a
// rectangle, forwards mouse events and asks it to paint on the owner's
// canvas. A checkered track, a bevelled thumb of at least 6 pixels and two
// arrow buttons whose auto-repeat speeds up while held.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
class TCanvas;
}

class TQScrollbar {
public:
    TQScrollbar();
    ~TQScrollbar();
    TQScrollbar(const TQScrollbar&) = delete;
    TQScrollbar& operator=(const TQScrollbar&) = delete;

    void SetBounds(const TRect& rect);
    void SetHorizontal(bool value);
    void SetMax(int32_t value) { max_ = value; }
    void SetPageSize(int32_t value) { pageSize_ = value; }
    void SetPosition(int32_t value) { SetPositionEx(false, value); }
    // Clamps into 0 .. Max - PageSize; OnChange unless Silent.
    void SetPositionEx(bool silent, int32_t value);

    bool MouseDown(int x, int y);
    bool MouseMove(int x, int y);
    void MouseUp();
    void Paint(platform::TCanvas& canvas);

    // The 8x8 checkerboard of the track, from the two pattern colours.
    void BuildPattern();

    int32_t Position() const { return position_; }
    int32_t PageSize() const { return pageSize_; }
    int32_t Max() const { return max_; }
    bool Horizontal() const { return horizontal_; }
    bool Dragging() const { return dragging_; }
    bool FirstHeld() const { return firstHeld_; }
    bool SecondHeld() const { return secondHeld_; }
    bool ArrowsShown() const { return arrowsShown_; }
    int TrackLength() const { return trackLength_; }
    int TrackWidth() const { return track_.Right - track_.Left; }
    int TrackHeight() const { return track_.Bottom - track_.Top; }
    const TRect& Bounds() const { return bounds_; }
    const TRect& Track() const { return track_; }
    const TRect& Thumb() const { return thumb_; }
    const TRect& FirstButton() const { return firstButton_; }
    const TRect& SecondButton() const { return secondButton_; }

    // One auto-repeat step (the repeat timer's tick) and the timer's state.
    void RepeatTick();
    bool Repeating() const;
    int RepeatInterval() const;

    bool ShowArrows = true;
    int32_t SmallChange = 10;
    TColor PatternColor1;
    TColor PatternColor2; // also the face of the thumb and the buttons
    std::function<void(TQScrollbar* sender)> OnChange;

private:
    void StartRepeat(double delaySeconds);
    void StopRepeat();
    void Changed();

    TRect bounds_{}, track_{}, thumb_{}, firstButton_{}, secondButton_{};
    bool firstHeld_ = false, secondHeld_ = false;
    bool arrowsShown_ = false;
    struct Timer;
    std::unique_ptr<Timer> repeatTimer_; // made on first use
    std::unique_ptr<platform::TBitmap32> pattern_;
    int32_t position_ = 0, pageSize_ = 0;
    int trackLength_ = 0;
    bool horizontal_ = false;
    int32_t max_ = 0;
    bool dragging_ = false;
    int dragOffset_ = 0;
};
