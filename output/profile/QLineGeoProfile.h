#pragma once
// The ground along a line: the line sampled at equal distances, each sample
// given its height by the elevation model through two callbacks. Samples
// where the model has no height (off its extent) are gaps: they carry the
// model's no-data value, take no part in the lowest and highest heights or
// the surface length, and are not drawn.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

struct TProfileSample {
    int32_t X = 0;        // native
    int32_t Y = 0;
    int32_t Distance = 0; // native units from the start, rounded
    int32_t Height = 0;   // metres
};

// The error text when the model cannot be readied for the spacing.
inline constexpr const char* kProfileDEMFailed = "Line Profile Engine DEM failed";

// The point that stands for no point.
constexpr TPoint kProfileNullPoint{-2147483647, -2147483647};

class TQLineGeoProfile {
public:
    // Readies the model for samples this far apart (native units).
    std::function<bool(int32_t sampleSpacing)> OnPrepareDEM;
    std::function<int16_t(const TProfileSample& sample)> OnHeightAt;
    // When set, asked instead of OnHeightAt for all samples at once: sets the
    // Height of each of the count samples to what OnHeightAt would answer.
    std::function<void(TProfileSample* samples, int count)> OnHeightsAt;
    // The height OnHeightAt answers where the model has none; none by default.
    int32_t NoDataValue = INT32_MIN;

    // Fills sampleCount samples along the polyline (back to its first point
    // when closed); errorText is empty on success, else it tells why and no
    // profile is held.
    void Calculate(const TPoint* points, int pointCount, std::string& errorText, int sampleCount, bool closed);
    void Reset();

    int SampleCount() const { return sampleCount_; }
    double Length() const { return length_; }               // native units
    double SurfaceLength() const { return surfaceLength_; } // native units
    // 1-based; -1, -1 and kProfileNullPoint outside 1..SampleCount.
    int32_t GetHeight(int index) const;
    double GetDistance(int index) const; // metres
    TPoint GetPoint(int index) const;
    // Whether the sample has a height (not a gap); false outside the range.
    bool HasHeight(int index) const;
    const TProfileSample& Sample(int index) const { return samples_[size_t(index - 1)]; }
    // The lowest and highest heights of the samples that have one; false
    // when none has.
    bool HeightRange(int32_t& min, int32_t& max) const;
    // The native point at a distance along the samples (metres).
    TPoint PointAtDistance(double metres) const;

private:
    std::vector<TProfileSample> samples_;
    int sampleCount_ = 0;
    double length_ = 0;
    double surfaceLength_ = 0;
};
