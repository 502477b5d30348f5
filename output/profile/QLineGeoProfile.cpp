#include "output/profile/QLineGeoProfile.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Halves to the even neighbour, as the program rounds everywhere (the
// default rounding mode, as nearbyint). With SSE2 one instruction does it:
// cvtsd2si rounds in that mode and gives INT32_MIN for what does not fit,
// as the conversion of a rounded double does here; elsewhere adding and
// taking away 1.5 * 2^52 rounds any |v| below 2^51.
inline int32_t RoundSample(double v) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    constexpr double kMagic = 6755399441055744.0;
    if (!(std::fabs(v) < 2251799813685248.0)) return int32_t(std::nearbyint(v));
    return int32_t((v + kMagic) - kMagic);
#endif
}

} // namespace

void TQLineGeoProfile::Reset() {
    length_ = 0;
    surfaceLength_ = 0;
    sampleCount_ = 0;
}

void TQLineGeoProfile::Calculate(const TPoint* points, int pointCount, std::string& errorText, int sampleCount,
                                 bool closed) {
    if (!OnPrepareDEM || !OnHeightAt) {
        errorText = "Line Profile Engine DEM not initialized";
        return;
    }
    errorText = "Illegal input to Line Profile Engine";
    Reset();
    if (!points || pointCount < 2 || sampleCount < 2) return;

    // The segments' ends: the points, and the first again when closed.
    std::vector<TPoint> ends(points, points + pointCount);
    if (closed) ends.push_back(points[0]);
    const size_t segments = ends.size() - 1;
    std::vector<double> lengths(segments);
    double length = 0;
    for (size_t j = 0; j < segments; ++j) {
        lengths[j] = std::hypot(double(ends[j + 1].X) - ends[j].X, double(ends[j + 1].Y) - ends[j].Y);
        length += lengths[j];
    }
    // A line of no length has no profile (its spacing would be 0).
    if (!(length > 0)) {
        errorText = "Line not suitable for profiling.";
        return;
    }
    const double spacing = length / (sampleCount - 1);
    if (!OnPrepareDEM(RoundSample(spacing))) {
        errorText = kProfileDEMFailed;
        return;
    }
    try {
        if (samples_.size() < size_t(sampleCount)) samples_.resize(size_t(sampleCount) + 200);
        TProfileSample* const out = samples_.data();
        out[0] = {ends[0].X, ends[0].Y, 0, 0};
        size_t j = 0;
        double start = 0; // distance at the current segment's start
        int k = 1;
        const int inner = sampleCount - 2;
        while (k <= inner) {
            // The walk moves on while the current segment ends at or before
            // the target; past the last point every sample is that point.
            double target = k * spacing;
            while (j < segments && start + lengths[j] <= target) start += lengths[j++];
            if (j >= segments) {
                for (; k <= inner; ++k) out[k] = {ends[j].X, ends[j].Y, RoundSample(k * spacing), 0};
                break;
            }
            // The samples on this segment, its values held in locals.
            const double end = start + lengths[j], segment = lengths[j];
            const double x0 = ends[j].X, y0 = ends[j].Y;
            const double dx = double(ends[j + 1].X) - ends[j].X, dy = double(ends[j + 1].Y) - ends[j].Y;
            for (; k <= inner && (target = k * spacing) < end; ++k) {
                TProfileSample& s = out[k];
                if (target == start || segment == 0) {
                    s.X = ends[j].X;
                    s.Y = ends[j].Y;
                } else {
                    const double f = (target - start) / segment;
                    s.X = RoundSample(x0 + dx * f);
                    s.Y = RoundSample(y0 + dy * f);
                }
                s.Distance = RoundSample(target);
            }
        }
        out[sampleCount - 1] = {ends.back().X, ends.back().Y, RoundSample(length), 0};
        if (OnHeightsAt)
            OnHeightsAt(out, sampleCount);
        else
            for (int i = 0; i < sampleCount; ++i) out[i].Height = OnHeightAt(out[i]);
        double surface = 0;
        for (int i = 1; i < sampleCount; ++i) {
            const TProfileSample& a = out[i - 1];
            const TProfileSample& b = out[i];
            if (a.Height == NoDataValue || b.Height == NoDataValue) continue;
            const double dd = double(b.Distance) - a.Distance, dh = 10.0 * (double(b.Height) - a.Height);
            surface += std::sqrt(dd * dd + dh * dh);
        }
        length_ = length;
        surfaceLength_ = surface;
        sampleCount_ = sampleCount;
        errorText.clear();
    } catch (...) {
        Reset();
        errorText = "Unexpected Line Profile Engine error";
    }
}

int32_t TQLineGeoProfile::GetHeight(int index) const {
    return index >= 1 && index <= sampleCount_ ? samples_[size_t(index - 1)].Height : -1;
}

double TQLineGeoProfile::GetDistance(int index) const {
    return index >= 1 && index <= sampleCount_ ? samples_[size_t(index - 1)].Distance / 10.0 : -1;
}

TPoint TQLineGeoProfile::GetPoint(int index) const {
    if (index < 1 || index > sampleCount_) return kProfileNullPoint;
    const TProfileSample& s = samples_[size_t(index - 1)];
    return {s.X, s.Y};
}

bool TQLineGeoProfile::HasHeight(int index) const {
    return index >= 1 && index <= sampleCount_ && samples_[size_t(index - 1)].Height != NoDataValue;
}

bool TQLineGeoProfile::HeightRange(int32_t& min, int32_t& max) const {
    bool any = false;
    for (int k = 0; k < sampleCount_; ++k) {
        const int32_t h = samples_[size_t(k)].Height;
        if (h == NoDataValue) continue;
        if (!any || h < min) min = h;
        if (!any || h > max) max = h;
        any = true;
    }
    return any;
}

TPoint TQLineGeoProfile::PointAtDistance(double metres) const {
    if (sampleCount_ < 1) return kProfileNullPoint;
    if (sampleCount_ == 1 || metres <= 0) return GetPoint(1);
    if (metres >= GetDistance(sampleCount_)) return GetPoint(sampleCount_);
    int i = 1;
    while (i < sampleCount_ - 1 && GetDistance(i + 1) <= metres) ++i;
    const TProfileSample& a = samples_[size_t(i - 1)];
    const TProfileSample& b = samples_[size_t(i)];
    const double span = (double(b.Distance) - a.Distance) / 10.0;
    const double f = span > 0 ? (metres - a.Distance / 10.0) / span : 0;
    return {RoundSample(a.X + (double(b.X) - a.X) * f), RoundSample(a.Y + (double(b.Y) - a.Y) * f)};
}
