#pragma once
// The fly-through: the saved locations of a folder, in tree order, become a
// list of frames (world rectangles of the map view). The view's centre runs
// along an interpolating spline through the locations' centres and its width
// along a second one through their widths; along each leg the speed rises
// and falls by a speed profile, easing at the ends and where a location asks
// to decelerate.
#include <cstdint>
#include <functional>
#include <vector>

#include "output/animation/BSplines.h"
#include "platform/core/Types.h"

class TQC;
class TB8AbsGoto;

class TB8ControlerAnimation {
public:
    // 0 the instance or none, 1 made on first use, 2 forget it; other
    // requests raise EQSError.
    static TB8ControlerAnimation* AccessInstance(int request);
    static TB8ControlerAnimation* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TB8ControlerAnimation() = default;
    ~TB8ControlerAnimation();

    // Builds the frames through the folder's saved locations and answers
    // their count (also FrameCount). TotalTimeMs below 1 lets each leg take
    // its location's animation time; Aspect is the map view's height over
    // its width. No folder or fewer than 2 locations: 0.
    int32_t Start(TQC* folder, int32_t frameRate, int32_t totalTimeMs, double aspect);
    // 1-based; (-1, -1, -1, -1) outside 1..FrameCount.
    TRect GetFrameRect(int32_t index) const;
    int32_t FrameCount() const { return frameCount_; }
    int32_t FrameRate() const { return frameRate_; }
    const std::vector<TB8AbsGoto*>& Locations() const { return locations_; }
    // The splines of the last Start.
    TBSpline& Centres() { return centres_; }
    TBSpline& Widths() { return widths_; }

    // Timed playback: nothing in the program starts it; a caller sets
    // StartTime (a day count, as Now gives) and TotalTime. Each finished
    // paint of the main map arms the timer (MapPainted); each tick disarms
    // it and shows the next frame (Step), stopping after the last.
    int32_t TotalTime = 0;
    int32_t FrameIndex = 0;
    double StartTime = 0;
    bool RealTime = true;
    std::function<void(TB8ControlerAnimation* sender, int32_t frameIndex, int32_t frameCount)> OnFrame;
    std::function<void(TB8ControlerAnimation* sender)> OnStopped;
    // Where a frame's rectangle goes (the main map's animated view request)
    // and the notice that the playback ended; the clock in days.
    std::function<void(const TRect& rect)> PostFrame;
    std::function<void()> PostMoveEnd;
    std::function<double()> Now;
    bool TimerEnabled() const { return timerEnabled_; }
    void MapPainted() { timerEnabled_ = true; }
    void TimerTick();
    bool Step();
    void Stop();

private:
    std::vector<TB8AbsGoto*> locations_;
    std::vector<TRect> frames_;
    int32_t frameCount_ = 0;
    int32_t frameRate_ = 0;
    bool timerEnabled_ = false;
    TBSpline centres_;
    TBSpline widths_;
};
