/*
 * Turns a folder's saved locations into a list of view rectangles and plays them back. Start fits
 * one spline through the centres and one through the widths, gives each leg a number of frames,
 * and spaces those frames by integrating a speed profile. Playback is a loop of paint, timer tick
 * and Step: a painted map arms the timer, the tick posts the next rectangle, and that paint arms
 * it again. locations_ holds bare pointers into the tree, so the folder's items must outlive their
 * use.
 */
#include "output/animation/B8ControlerAnimation.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/QSError.h"
#include "foundation/objects/B8Types.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCTraveler.h"

namespace {

TB8ControlerAnimation*& Registered() {
    static TB8ControlerAnimation* instance = nullptr;
    return instance;
}

struct ControlerAnimationFinalizer {
    // The slot is a plain pointer, so it is still usable when this runs at program exit.
    ~ControlerAnimationFinalizer() { TB8ControlerAnimation::ReleaseInstance(); }
} gAnimationFinalizer;

enum class TEdge { Ease, Linear };

// The speed along a leg at x (0..1): the start's kind in the first half,
// the end's in the second. An ease is the normal curve over -3..3; the
// linear pieces meet it at the middle (1 / sqrt(2 pi) is about 0.4).
struct TSpeedProfile {
    TEdge Start = TEdge::Ease, End = TEdge::Ease;
    double StartValue = 0, EndValue = 0;

    double operator()(double x) const {
        x = std::clamp(x, 0.0, 1.0);
        const bool first = x < 0.5;
        if ((first ? Start : End) == TEdge::Ease) {
            const double z = 6 * x - 3;
            return std::exp(-z * z / 2) / std::sqrt(2 * M_PI);
        }
        // The first half climbs straight to 0.4: StartValue 0.2 gives 0.3 at x = 0.25.
        if (first) return StartValue + (0.4 - StartValue) * 2 * x;
        return 0.4 + (EndValue - 0.4) * (2 * x - 1);
    }
    // The trapezoid rule over m steps from a across w.
    double Integral(double a, double w, int m) const {
        m = std::max(1, m);
        const double d = w / m;
        double sum = 0;
        for (int j = 1; j <= m; ++j) sum += d * ((*this)(a + (j - 1) * d) + (*this)(a + j * d)) / 2;
        return sum;
    }
};

} // namespace

TB8ControlerAnimation* TB8ControlerAnimation::AccessInstance(int request) {
    switch (request) {
    case 0: return Registered();
    case 1:
        if (!Registered()) Registered() = new TB8ControlerAnimation();
        return Registered();
    // Forgets the instance without deleting it; the object lives on.
    case 2: Registered() = nullptr; return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8ControlerAnimation::ReleaseInstance() { delete AccessInstance(0); }

TB8ControlerAnimation::~TB8ControlerAnimation() {
    // An instance made apart from AccessInstance leaves the registered one alone.
    if (Registered() == this) Registered() = nullptr;
}

TRect TB8ControlerAnimation::GetFrameRect(int32_t index) const {
    if (index < 1 || index > frameCount_) return {-1, -1, -1, -1};
    return frames_[size_t(index - 1)];
}

int32_t TB8ControlerAnimation::Start(TQC* folder, int32_t frameRate, int32_t totalTimeMs, double aspect) {
    locations_.clear();
    frameRate_ = frameRate;
    // frames_ keeps old rectangles on an early return; a count of 0 stops GetFrameRect from
    // answering them.
    frameCount_ = 0;
    centres_.Clear();
    widths_.Clear();
    centres_.SetInterpolated(true);
    widths_.SetInterpolated(true);
    if (!folder) return 0;

    // The path: every saved location below the folder, depth first.
    double running = 0;
    TBSplinePoint previous{};
    for (TQCFastTraveler t(folder); !t.Done; t.Next()) {
        auto* location = dynamic_cast<TB8AbsGoto*>(t.Current);
        if (!location) continue;
        const TRect r = location->GetViewRect();
        const TBSplinePoint centre{float((double(r.Left) + r.Right) / 2), float((double(r.Top) + r.Bottom) / 2)};
        if (!locations_.empty() && (centre.X != previous.X || centre.Y != previous.Y))
            running += std::hypot(double(centre.X) - previous.X, double(centre.Y) - previous.Y);
        locations_.push_back(location);
        centres_.AddPoint(centre);
        // X carries the width and Y the distance travelled so far, so Y stands still between
        // locations with the same centre.
        widths_.AddPoint({float(location->GetViewWidth()), float(running)});
        previous = centre;
    }
    const int count = int(locations_.size());
    if (count < 2) {
        locations_.clear();
        return 0;
    }
    centres_.BuildVertices();
    widths_.BuildVertices();

    // Each leg's length along the centre curve, in 25 straight pieces.
    const int legs = count - 1;
    // Each leg gets an equal share of the curve's 0..1 range: with 5 locations s is 0.25 and the
    // third leg starts at 0.5.
    const double s = 1.0 / legs;
    std::vector<double> lengths(size_t(count), 0.0);
    double total = 0;
    for (int i = 0; i < legs; ++i) {
        TBSplinePoint a = centres_.Value(float(i * s));
        double length = 0;
        for (int k = 1; k <= 25; ++k) {
            const TBSplinePoint b = centres_.Value(float(i * s + s * k / 25));
            length += std::hypot(double(b.X) - a.X, double(b.Y) - a.Y);
            a = b;
        }
        lengths[size_t(i)] = length;
        total += length;
    }
    // Frames per leg: a share of the whole duration by length, or each
    // location's own time. A path that never moves shares them evenly.
    std::vector<int32_t> frames(size_t(count), 0);
    const bool byTotal = frameRate > 0 && totalTimeMs >= 1.0 / frameRate;
    // At 20 fps, 20000 ms makes 401 frames; legs of length 300 and 100 get 301 and 100 of them.
    // Each leg is rounded alone, so the sum can differ from all.
    const double all = byTotal ? std::nearbyint(totalTimeMs / 1000.0 * frameRate) + 1 : 0;
    for (int i = 0; i < legs; ++i) {
        if (byTotal)
            frames[size_t(i)] = total > 0 ? RoundToNearest(lengths[size_t(i)] / total * all) : RoundToNearest(all / legs);
        else
            frames[size_t(i)] = RoundToNearest(locations_[size_t(i)]->GetAnimationTime() / 1000.0 * frameRate);
        frames[size_t(i)] = std::max(0, frames[size_t(i)]);
    }
    for (int i = 0; i < count; ++i) {
        locations_[size_t(i)]->SetPathLength(lengths[size_t(i)]);
        locations_[size_t(i)]->SetFrameCount(frames[size_t(i)]);
    }

    frames_.clear();
    double endValue = 0;
    for (int i = 0; i < legs; ++i) {
        const int n = frames[size_t(i)];
        TSpeedProfile p;
        p.Start = i == 0 || locations_[size_t(i - 1)]->GetAnimationDecelerate() ? TEdge::Ease : TEdge::Linear;
        p.End = i == legs - 1 || locations_[size_t(i + 1)]->GetAnimationDecelerate() ? TEdge::Ease : TEdge::Linear;
        p.StartValue = endValue;
        // The speed carried into the next leg; a next leg with no frames (or
        // a leg of no length) has none to match, and eases instead.
        const int nextFrames = frames[size_t(i + 1)];
        if (p.End == TEdge::Linear && (nextFrames <= 0 || n <= 0 || lengths[size_t(i)] <= 0)) p.End = TEdge::Ease;
        // The carried speed is scaled by mean travel per frame: 100 units in 10 frames followed by
        // 200 in 10 gives 0.4 * 20 / 10 = 0.8.
        p.EndValue = p.End == TEdge::Ease
                         ? 0
                         : 0.4 * (lengths[size_t(i + 1)] / nextFrames) / (lengths[size_t(i)] / n);
        endValue = p.EndValue;
        if (n <= 0) continue;
        const double area = p.Integral(0, 1, 100);
        // Shorter legs sample the profile more finely per frame: 10 frames take 3 steps each, 30
        // take 1.
        const int m = 25 / n + 1;
        const double h = n > 1 ? 1.0 / (n - 1) : 0;
        double c = 0;
        for (int k = 1; k <= n; ++k) {
            // A leg of one frame shows its end view.
            double f = 1;
            if (n > 1) {
                c += p.Integral((k - 1) * h, h, m);
                // The n steps of 1 / (n - 1) reach past the end, with n = 5 to x = 1.25, so c can
                // exceed area and the clamp holds the end view.
                f = std::clamp(c / area, 0.0, 1.0);
            }
            const double u = std::clamp(i * s + s * f, 0.0, 1.0);
            const TBSplinePoint centre = centres_.Value(float(u));
            const int32_t w = RoundToNearest(widths_.Value(float(u)).X);
            const int32_t g = RoundToNearest(w * aspect);
            TRect r;
            r.Left = RoundToNearest(centre.X) - w / 2;
            r.Top = RoundToNearest(centre.Y) + g / 2;
            // Right and Bottom are taken from Left and Top, so an odd w or g loses nothing to the
            // halving.
            r.Right = r.Left + w;
            r.Bottom = r.Top - g;
            frames_.push_back(r);
        }
    }
    frameCount_ = int32_t(frames_.size());
    return frameCount_;
}

bool TB8ControlerAnimation::Step() {
    if (OnFrame) OnFrame(this, FrameIndex, frameCount_);
    if (RealTime) {
        const double elapsedMs = ((Now ? Now() : 0) - StartTime) * 86400000.0;
        // Frames follow the clock: 500 ms into 2000 ms of 100 frames is frame 25, whatever was
        // skipped. Without a TotalTime it goes straight to the last.
        FrameIndex = TotalTime > 0 ? RoundToNearest(elapsedMs * frameCount_ / TotalTime) : frameCount_;
    } else {
        ++FrameIndex;
    }
    FrameIndex = std::min(FrameIndex, frameCount_);
    if (FrameIndex >= 1 && FrameIndex <= frameCount_ && PostFrame) PostFrame(GetFrameRect(FrameIndex));
    return FrameIndex < frameCount_;
}

void TB8ControlerAnimation::TimerTick() {
    // Disarmed before Step, so a paint made inside PostFrame can arm it again.
    timerEnabled_ = false;
    if (StartTime > 0 && !Step()) Stop();
}

void TB8ControlerAnimation::Stop() {
    StartTime = 0;
    timerEnabled_ = false;
    try {
        if (PostMoveEnd) PostMoveEnd();
    } catch (...) {
        // The listener hears of the end even when PostMoveEnd raises.
        if (OnStopped) OnStopped(this);
        throw;
    }
    if (OnStopped) OnStopped(this);
}
