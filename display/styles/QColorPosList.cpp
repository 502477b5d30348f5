/*
 * Keeps colour stops in two parallel vectors, ordered by whole-number position, and blends between
 * the neighbours of a requested position. AddStop and ColorAtPosition both go through ToStored and
 * FirstAtOrAfter, so a position is rounded alike when stored and when looked up. An insertion or
 * removal has to touch both vectors at the same index, or colours and positions no longer pair up.
 */
#include "display/styles/QColorPosList.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/QColour.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/base/QValueText.h"
#include "platform/gfx/Canvas.h"

namespace {
constexpr double kScale = 10000.0;

int32_t Nearest(double v) {
    // Halves to even, as the stored positions have always been rounded.
    return static_cast<int32_t>(std::nearbyint(v));
}

int32_t ToStored(double x) {
    // Limited before rounding, because casting a double outside the int32 range is undefined; 1e9
    // still fits. An x of 1.7 scales to 17000 and ends as 10000.
    const double scaled = std::clamp(x * kScale, -1e9, 1e9);
    return std::clamp<int32_t>(Nearest(scaled), 0, 10000);
}
} // namespace

TQColorPosList::TQColorPosList(TColor startColor, TColor endColor) {
    AddStop(startColor, 0.0);
    AddStop(endColor, 1.0);
}

TColor TQColorPosList::GetColor(int i) const {
    return i >= 0 && i < GetCount() ? Colors[i] : platform::clWindow;
}

bool TQColorPosList::SetColor(int i, TColor color) {
    if (i < 0 || i >= GetCount() || color == (Colors[i] & 0xFFFFFF)) return false;
    Colors[i] = color;
    return true;
}

double TQColorPosList::GetPosition(int i) const {
    return i >= 0 && i < GetCount() ? Positions[i] / kScale : 0.0;
}

bool TQColorPosList::SetPosition(int i, double x) {
    if (i < 0 || i >= GetCount() || !std::isfinite(x)) return false;
    if (Nearest(std::clamp(x * kScale, -1e9, 1e9)) == Positions[i]) return false;
    Positions[i] = Nearest(std::clamp(x, 0.0, 1.0) * kScale);
    return true;
}

int TQColorPosList::StopToX(const TRect& rect, int i) const {
    return rect.Left + Nearest((rect.Right - rect.Left) * GetPosition(i));
}

TRect TQColorPosList::GetSpanRect(const TRect& rect, int i, int j) const {
    TRect r = rect;
    r.Left = StopToX(rect, i);
    r.Right = StopToX(rect, j);
    return r;
}

int TQColorPosList::FirstAtOrAfter(int32_t p) const {
    // Relies on ascending positions; a result of GetCount() means that p lies past the last stop.
    for (int i = 0; i < GetCount(); ++i)
        if (Positions[i] >= p) return i;
    return GetCount();
}

void TQColorPosList::AddStop(TColor color, double x) {
    if (!std::isfinite(x)) return;
    const int32_t p = ToStored(x);
    const int i = FirstAtOrAfter(p);
    // Sameness is judged after rounding: 0.50001 becomes 5000 and recolours a stop at 0.5.
    if (i < GetCount() && Positions[i] == p) {
        Colors[i] = color;
        return;
    }
    Colors.insert(Colors.begin() + i, color);
    Positions.insert(Positions.begin() + i, p);
}

bool TQColorPosList::DeleteStop(int i) {
    if (i <= 0 || i >= GetCount() - 1) return false;
    Colors.erase(Colors.begin() + i);
    Positions.erase(Positions.begin() + i);
    return true;
}

TColor TQColorPosList::ColorAtPosition(double x) const {
    if (GetCount() == 0) return platform::clWindow;
    const int32_t p = std::isfinite(x) ? ToStored(x) : 0;
    const int i = FirstAtOrAfter(p);
    if (i == 0) return Colors[0];
    if (i == GetCount()) return Colors.back();
    // With stops at 0 and 1, x = 0.25 finds i = 1, a distance of 1 and a blend share of 0.25.
    const double d = GetPosition(i) - GetPosition(i - 1);
    if (d <= 0) return Colors[i];
    return BlendColors(Colors[i - 1], Colors[i], (p / kScale - GetPosition(i - 1)) / d);
}

void TQColorPosList::ClearInnerStops() {
    if (GetCount() <= 2) return;
    Colors.erase(Colors.begin() + 1, Colors.end() - 1);
    Positions.erase(Positions.begin() + 1, Positions.end() - 1);
}

void TQColorPosList::LoadFromText(const std::string& text) {
    ClearInnerStops();
    TQStringList items;
    SetCommaText(text, items);
    // Items are taken in pairs and a leftover last one is ignored. "0,255,5000,65280" recolours
    // the stop at 0 and adds one at 0.5.
    for (size_t k = 0; k + 1 < items.size(); k += 2) {
        int32_t position = 0, color = 0;
        if (!TryStrToInt(items[k], position) || !TryStrToInt(items[k + 1], color)) return;
        AddStop(color, position / kScale);
    }
}
