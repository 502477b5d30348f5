#pragma once
// A colour ramp: colour stops at positions 0..1 (kept as ten-thousandths)
// and the blended colour at any position between them. Legend schemes keep a
// ramp as text: "P1,C1,P2,C2,..." with P in 0..10000 and C a colour value.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class TQColorPosList {
public:
    TQColorPosList(TColor startColor, TColor endColor);

    int GetCount() const { return static_cast<int>(Colors.size()); }
    // The window background colour when I is out of range.
    TColor GetColor(int i) const;
    // False when I is out of range or the colour is already the stop's.
    bool SetColor(int i, TColor color);
    // 0.0 when I is out of range.
    double GetPosition(int i) const;
    // False when I is out of range or the position is unchanged. The stop
    // keeps its place in the lists even when it passes a neighbour.
    bool SetPosition(int i, double x);
    int StopToX(const TRect& rect, int i) const;
    TRect GetSpanRect(const TRect& rect, int i, int j) const;
    // Replaces the colour of a stop at the same position, else inserts in order.
    void AddStop(TColor color, double x);
    // Only inner stops can go: the ends stay.
    bool DeleteStop(int i);
    TColor ColorAtPosition(double x) const;
    void ClearInnerStops();
    // Unreadable items end the loading quietly; the stops before them stay.
    void LoadFromText(const std::string& text);

    std::vector<TColor> Colors;
    std::vector<int32_t> Positions;

private:
    int FirstAtOrAfter(int32_t p) const;
};
