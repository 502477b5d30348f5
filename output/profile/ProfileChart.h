#pragma once
// The height profile drawn as a chart: terrain filled brown to green under
// the sky gradient, the sea below height 0, a height axis on the left and a
// distance axis below, with dotted grid lines.
#include <cstdint>
#include <string>
#include <vector>

class TQLineGeoProfile;
namespace platform {
class TBitmap32;
}

// What the pointer feedback needs of the last paint: metres per pixel along
// the line (0 when no profile was drawn).
struct TProfileChartScales {
    double X = 0;
    double Y = 0;
};

constexpr int kProfileChartLeft = 50;   // the height axis's margin
constexpr int kProfileChartBottom = 20; // the distance axis's margin

// Paints the whole bitmap. Without "fit" both axes share the larger scale
// (no vertical exaggeration); with it the relief fills the chart's height.
// Without a profile the chart asks for a source, or shows the note when one
// is given (why there is none); with one, a note stands at the chart's top.
TProfileChartScales PaintProfileChart(platform::TBitmap32& bitmap, const TQLineGeoProfile& profile, bool fit,
                                      const std::string& note = std::string());

// The labels of the height axis: value texts from the first value upward.
// Exposed for tests: the loop must end for any height range.
int ProfileHeightLabelCount(int32_t min, int32_t max, double yScale, int chartHeight, int textHeight,
                            int32_t* first = nullptr, int32_t* step = nullptr);

// The labels of the height axis as painted: value and the y of its tick,
// lowest first. The top-left cell (one text height) holds the axis title
// "(m)", so no label's text (centred on its y) reaches into it.
struct TProfileHeightLabel {
    int32_t Value = 0;
    int Y = 0;
};
std::vector<TProfileHeightLabel> ProfileHeightLabels(int32_t min, int32_t max, double yScale, int chartHeight,
                                                     int textHeight);
// The height of a line of the chart's text, in pixels (a height label's
// box is that high, centred on its y).
int ProfileChartTextHeight();

// One label of the distance axis: its text, the box it is written in
// (client pixels, right and bottom exclusive) and the x of its tick.
struct TProfileAxisLabel {
    std::string Text;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int TickX = 0;
};
// The distance axis of a bitmap of that size at xScale metres per pixel:
// equal steps along the line, as many as fit with a gap between the labels;
// a label is centred on its tick and moved in from the right edge, so none
// runs into the next or out of the picture.
std::vector<TProfileAxisLabel> ProfileDistanceLabels(int width, int height, double xScale);

// The sample nearest the distance (metres), walking from the first while the
// difference shrinks; 0 without samples.
int ProfileNearestSample(const TQLineGeoProfile& profile, double metres);
// The status line for the pointer at that distance: span, surface length,
// the height there ("-" in a gap) and the distance.
std::string ProfileStatusText(const TQLineGeoProfile& profile, double metres);
// The header "Height (m)\tDistance (m)\tX\tY" and one line per sample (a gap
// leaves the height empty), each ending in CR LF.
std::string ProfileClipboardText(const TQLineGeoProfile& profile);
