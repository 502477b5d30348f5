/*
 * Lets the user browse a map: zooming by click, wheel, drag, rectangle and slider, and panning.
 * BuildBrowsingRules fills a model with rules whose steps call the handlers here; these work out a
 * new world rectangle and hand it to the mapper through SetViewRect. The zoom buttons and the
 * slider go by kLadder, with functions that convert between scales and slider positions in both
 * directions. Drag handlers turn on quick drawing or set RubberBand, and the handler given to the
 * rule itself undoes that. HandleEvent records the current event so that EntryPixel can read its
 * position.
 */
#include "display/view/B8ManagerMapInteractionBasic.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "display/view/QMOMap.h"
#include "foundation/base/QGeom.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gui/PaintBox32.h"

namespace {

constexpr uint8_t kLeft = 0, kRight = 1, kMiddle = 2;
constexpr uint8_t kShift = platform::ssShift, kCtrl = platform::ssCtrl;

// Scales in pixels per world unit, from closest to widest, each about 0.555 of the one before. The
// values have to keep falling: ScaleToSliderPos searches them by halving and divides by the gap
// between neighbours.
constexpr double kLadder[TB8ManagerMapInteractionBasic::kSliderSteps + 1] = {
    2.0,         1.11,        0.61605,     0.34190775,  0.189758801, 0.105316135, 0.058450455,
    0.032440002, 0.018004201, 0.009992332, 0.005545744, 0.003077888, 0.001708228, 0.000948066,
    0.000526177, 0.000292028, 0.000162076, 0.000089952, 0.00005};

TQMOBaseMapper* MapOf(const TQMapEvent& e) { return dynamic_cast<TQMOBaseMapper*>(e.Sender); }

// Halves to the even neighbour.
int64_t Round(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

bool InRectInclusive(const TRect& r, TPoint p) {
    return p.X >= r.Left && p.X <= r.Right && p.Y >= r.Top && p.Y <= r.Bottom;
}

// A step whose required modifiers are also allowed (a held modifier must be allowed).
void Step(TQManagerInteractionModelRule* rule, uint8_t kind, uint8_t button, uint8_t required, bool activates,
          bool final, TQInteractionHandler handler = {}, uint8_t allowed = 0, TQInteractionCondition condition = {},
          int32_t maxTime = 0, int32_t minTime = 0) {
    rule->AddStep(kind, button, required, activates, final, std::move(handler), allowed | required,
                  std::move(condition), maxTime, minTime);
}

// Works in 64 bits and clamps each edge, as a wide view near the limits would overflow int32_t.
// World Y grows upwards, so the bottom edge is top - h.
TRect ViewAround(int64_t left, int64_t top, int64_t w, int64_t h) {
    auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); };
    return {c(left), c(top), c(left + w), c(top - h)};
}

} // namespace

TB8ManagerMapInteractionBasic::TB8ManagerMapInteractionBasic() {
    BrowsingModel = std::make_unique<TQManagerInteractionModel>();
    BuildBrowsingRules(*BrowsingModel, "Basic Browsing", true, true, false);
    AddModel(BrowsingModel.get(), true);
}

TB8ManagerMapInteractionBasic::~TB8ManagerMapInteractionBasic() {
    // The list holds a raw pointer to BrowsingModel's object, so it is emptied before that member
    // is destroyed.
    Models.clear();
    CurrentModelIdx = -1;
    CurrentRule = nullptr;
}

void TB8ManagerMapInteractionBasic::HandleEvent(TQMapEvent& event, uint8_t ignoreShift) {
    // The previous event is kept and put back, also after an exception, so nested calls work and
    // CurrentEvent does not point at an event that is already gone.
    const TQMapEvent* outer = CurrentEvent;
    CurrentEvent = &event;
    try {
        TB8ManagerMapInteractionBase::HandleEvent(event, ignoreShift);
    } catch (...) {
        CurrentEvent = outer;
        throw;
    }
    CurrentEvent = outer;
}

TPoint TB8ManagerMapInteractionBasic::EntryPixel(const TQMapEventHistoryEntry& entry) const {
    // The newest entry is recognised by its address, so pass the reference into History and not a
    // copy. For it the live event's pixel is taken instead of the stored one.
    if (CurrentEvent && History.Count > 0 && &entry == &History.Entry(History.Count))
        return {CurrentEvent->X, CurrentEvent->Y};
    return {entry.X, entry.Y};
}

void TB8ManagerMapInteractionBasic::AddZoomControlRules(TQManagerInteractionModel& model, bool clear) {
    if (clear) model.ClearRules();
    auto in = [this](const TRect* r) {
        // Holds a pointer to the rectangle, not its value, so a control that moves later is tested
        // at its new place without rebuilding the rules.
        return [this, r](const TQMapEventHistoryEntry& e) { return ZoomControlsShown && InRectInclusive(*r, EntryPixel(e)); };
    };
    auto h = [this](void (TB8ManagerMapInteractionBasic::*fn)(TQMapEvent&, TQMapEventHistory&)) {
        return [this, fn](TQMapEvent& e, TQMapEventHistory& hist) { (this->*fn)(e, hist); };
    };
    const uint8_t any = kShift | kCtrl;
    auto* r = AddRule(model, "Map Controls - Zoom In", kAllModes);
    Step(r, mekButtonDown, kLeft, 0, false, false, {}, any, in(&ZoomInRect));
    Step(r, mekButtonUp, kLeft, 0, true, true, h(&TB8ManagerMapInteractionBasic::ZoomInButton));
    r = AddRule(model, "Map Controls - Zoom Out", kAllModes);
    Step(r, mekButtonDown, kLeft, 0, false, false, {}, any, in(&ZoomOutRect));
    Step(r, mekButtonUp, kLeft, 0, true, true, h(&TB8ManagerMapInteractionBasic::ZoomOutButton));
    r = AddRule(model, "Map Controls - Zoom Slider Click", kAllModes);
    Step(r, mekButtonDown, kLeft, 0, false, false, {}, any, in(&SliderRect));
    Step(r, mekButtonUp, kLeft, 0, true, true, h(&TB8ManagerMapInteractionBasic::SliderClick));
    r = AddRule(model, "Left-button Slider Zooming", kAllModes, h(&TB8ManagerMapInteractionBasic::QuickDrawOff));
    Step(r, mekButtonDown, kLeft, 0, false, false, {}, any, in(&SliderRect));
    Step(r, mekMove, kLeft, 0, true, false, h(&TB8ManagerMapInteractionBasic::SliderDrag));
}

void TB8ManagerMapInteractionBasic::BuildBrowsingRules(TQManagerInteractionModel& model, const std::string& name,
                                                       bool clear, bool dragSet, bool selectClick) {
    model.Name = name;
    if (clear) model.ClearRules();
    AddZoomControlRules(model, false);
    auto h = [this](void (TB8ManagerMapInteractionBasic::*fn)(TQMapEvent&, TQMapEventHistory&)) {
        return [this, fn](TQMapEvent& e, TQMapEventHistory& hist) { (this->*fn)(e, hist); };
    };
    const TQInteractionHandler quickOff = h(&TB8ManagerMapInteractionBasic::QuickDrawOff);

    auto* r = AddRule(model, "Wheel Zoom In", kAllModes);
    Step(r, mekWheelUp, kMiddle, 0, true, true, [this](TQMapEvent& e, TQMapEventHistory&) { WheelZoom(e, true); },
         kShift | kCtrl);
    r = AddRule(model, "Wheel Zoom Out", kAllModes);
    Step(r, mekWheelDown, kMiddle, 0, true, true, [this](TQMapEvent& e, TQMapEventHistory&) { WheelZoom(e, false); },
         kShift | kCtrl);
    if (selectClick) {
        r = AddRule(model, "Select Click", 1u << kSelectMode);
        // Press time splits the two left clicks: this one needs at least 300, while Zoom In below
        // accepts at most 300 when selectClick is set.
        Step(r, mekButtonDown, kLeft, 0, false, false, {}, 0, {}, 0, 300);
        Step(r, mekButtonUp, kLeft, 0, true, true,
             [this](TQMapEvent& e, TQMapEventHistory& hist) { RunSelectAction(e, hist); });
    }
    r = AddRule(model, "Zoom In", kAllModes);
    Step(r, mekButtonDown, kLeft, 0, false, false, {}, 0, {}, selectClick ? 300 : 0);
    Step(r, mekButtonUp, kLeft, 0, true, true, [this](TQMapEvent& e, TQMapEventHistory&) { ClickZoom(e, true); });
    r = AddRule(model, "Zoom Out", kAllModes);
    Step(r, mekButtonDown, kRight, 0, false, false);
    Step(r, mekButtonUp, kRight, 0, true, true, [this](TQMapEvent& e, TQMapEventHistory&) { ClickZoom(e, false); });

    if (dragSet) {
        // With selectClick the left button pans and the right one zooms, otherwise the reverse.
        // Shift is tolerated when the right button pans but not when the left one does, since
        // Shift with the left button belongs to rectangle zooming.
        const uint8_t z = selectClick ? kRight : kLeft;
        const uint8_t p = selectClick ? kLeft : kRight;
        const uint8_t a = selectClick ? 0 : kShift;
        r = AddRule(model, "Left/Right Drag Zooming", kAllModes, quickOff);
        Step(r, mekButtonDown, z, 0, false, false);
        Step(r, mekMove, z, 0, true, false, h(&TB8ManagerMapInteractionBasic::DragZoom));
        r = AddRule(model, "Right/Left Drag Panning", kAllModes, quickOff);
        Step(r, mekButtonDown, p, 0, false, false, {}, a);
        Step(r, mekMove, p, 0, true, false, h(&TB8ManagerMapInteractionBasic::DragPan), a);
        r = AddRule(model, "Left-button Rectangle Zooming", kAllModes, h(&TB8ManagerMapInteractionBasic::RubberBandOff));
        Step(r, mekButtonDown, kLeft, kShift, false, false);
        Step(r, mekMove, kLeft, kShift, true, false, h(&TB8ManagerMapInteractionBasic::RubberBandMove));
        Step(r, mekButtonUp, kLeft, kShift, false, true, h(&TB8ManagerMapInteractionBasic::RectangleZoom));
    } else {
        r = AddRule(model, "Rectangle Zooming", kAllModes, h(&TB8ManagerMapInteractionBasic::RubberBandOff));
        Step(r, mekButtonDown, kRight, 0, false, false);
        Step(r, mekMove, kRight, 0, true, false, h(&TB8ManagerMapInteractionBasic::RubberBandMove));
        Step(r, mekButtonUp, kRight, 0, false, true, h(&TB8ManagerMapInteractionBasic::RectangleZoom));
        r = AddRule(model, "Left-button Drag Panning", kAllModes, quickOff);
        Step(r, mekButtonDown, kLeft, 0, false, false);
        Step(r, mekMove, kLeft, 0, true, false, h(&TB8ManagerMapInteractionBasic::DragPan));
        r = AddRule(model, "Right-button Drag Zooming", kAllModes, quickOff);
        Step(r, mekButtonDown, kRight, kShift, false, false);
        Step(r, mekMove, kRight, kShift, true, false, h(&TB8ManagerMapInteractionBasic::DragZoom));
        r = AddRule(model, "Left-button Drag Zooming", kAllModes, quickOff);
        Step(r, mekButtonDown, kLeft, kShift, false, false);
        Step(r, mekMove, kLeft, kShift, true, false, h(&TB8ManagerMapInteractionBasic::DragZoom));
    }
}

// Zooming.

void TB8ManagerMapInteractionBasic::ZoomToScale(TQMapEvent& event, double scale) {
    TQMOBaseMapper* map = MapOf(event);
    if (!map) return;
    const TRect view = map->GetViewRect();
    int64_t w = WorldRectWidth(view), h = WorldRectHeight(view);
    // A scale of zero or less keeps the present size. At 0.01 a control 800 pixels wide shows
    // 80000 units around the old centre.
    if (scale > 0) {
        w = Round(map->Width() / scale);
        h = Round(map->Height() / scale);
    }
    const TPoint c = WorldRectCenter(view);
    const int64_t left = int64_t(c.X) - w / 2;
    const int64_t top = int64_t(c.Y) + h / 2;
    map->SetViewRect(ViewAround(left, top, w, h), true, true);
}

void TB8ManagerMapInteractionBasic::ZoomAroundPoint(TQMapEvent& event, bool keepPoint, double factor) {
    TQMOBaseMapper* map = MapOf(event);
    // The arithmetic divides by the control's size: a control without one zooms nothing.
    if (!map || map->Width() <= 0 || map->Height() <= 0) return;
    const TRect view = map->GetViewRect();
    const int64_t w = Round(WorldRectWidth(view) * factor);
    const int64_t h = Round(WorldRectHeight(view) * factor);
    TPoint p;
    map->PixelToWorldPoint({event.X, event.Y}, p);
    int64_t left, top;
    if (keepPoint) {
        // Keeps the world point under the pointer: at pixel 200 of 800 and a new width of 40000,
        // the left edge is set 10000 units to the left of it. Without keepPoint the point becomes
        // the centre.
        left = p.X - Round(double(event.X) / map->Width() * w);
        top = p.Y + Round(double(event.Y) / map->Height() * h);
    } else {
        left = p.X - w / 2;
        top = p.Y + h / 2;
    }
    map->SetViewRect(ViewAround(left, top, w, h), true, true);
}

void TB8ManagerMapInteractionBasic::ZoomAtEvent(TQMapEvent& event, double factor) {
    auto* map = MapOf(event);
    if (!map) {
        ZoomAroundPoint(event, false, factor);
        return;
    }
    const int32_t x = event.X, y = event.Y;
    // Treats the event position as screen coordinates and converts it for the zoom; the original
    // values are put back afterwards, so the caller gets its event unchanged.
    const TPoint client = map->ScreenToClient({x, y});
    event.X = client.X;
    event.Y = client.Y;
    ZoomAroundPoint(event, true, factor);
    event.X = x;
    event.Y = y;
}

// The ladder.

double TB8ManagerMapInteractionBasic::ZoomSliderScale(int32_t position) {
    if (position <= 0) return kLadder[0];
    if (position >= kSliderSteps) return kLadder[kSliderSteps];
    return kLadder[position];
}

// Interpolates between neighbouring ladder values: 1.5 gives 1.11 + 0.5 * (0.61605 - 1.11) =
// 0.863025. The two guards keep c + 1 inside the table and send NaN to the first value.
double TB8ManagerMapInteractionBasic::SliderPosToScale(double p) {
    if (!(p > 0)) return kLadder[0];
    if (p >= kSliderSteps) return kLadder[kSliderSteps];
    const int32_t c = static_cast<int32_t>(std::trunc(p));
    return kLadder[c] + (p - c) * (kLadder[c + 1] - kLadder[c]);
}

double TB8ManagerMapInteractionBasic::ScaleToSliderPos(double s) {
    if (!(kLadder[0] > s)) return 0;
    if (s <= kLadder[kSliderSteps]) return kSliderSteps;
    int32_t c = 0, d = kSliderSteps;
    // Invariant: kLadder[c] > s >= kLadder[d]. The loop ends with neighbours, and the return line
    // measures how far s lies between them: 0.863025 ends at c = 1, d = 2 and gives 1.5, the
    // inverse of SliderPosToScale.
    while (d - c > 1) {
        const int32_t m = c + (d - c) / 2;
        if (s < kLadder[m]) c = m;
        else d = m;
    }
    return c + (kLadder[c] - s) / (kLadder[c] - kLadder[d]);
}

double TB8ManagerMapInteractionBasic::SliderYToScale(const TRect& sliderRect, int32_t y) {
    const double step = double(sliderRect.Bottom - sliderRect.Top) / kSliderSteps;
    // A slider without height would divide by zero and counts as position 0. The top of the slider
    // is the largest scale.
    if (step > 0) return SliderPosToScale((y - sliderRect.Top) / step);
    return SliderPosToScale(0);
}

int32_t TB8ManagerMapInteractionBasic::ScaleToSliderY(const TRect& sliderRect, double s) {
    if (!(kLadder[0] > s)) return sliderRect.Top;
    if (s <= kLadder[kSliderSteps]) return sliderRect.Bottom;
    const double height = sliderRect.Bottom - sliderRect.Top;
    return static_cast<int32_t>(Round(ScaleToSliderPos(s) * height / kSliderSteps)) + sliderRect.Top;
}

// Handlers.

void TB8ManagerMapInteractionBasic::ZoomInButton(TQMapEvent& event, TQMapEventHistory&) {
    TQMOBaseMapper* map = MapOf(event);
    if (!map) return;
    const double p = ScaleToSliderPos(map->GetScale());
    const double t = std::trunc(p);
    // Moves to the next larger scale. From 3.6 that is step 3; from 3.05 it is step 2, because
    // step 3 would hardly change the view. At position 0 n is -1 and nothing happens.
    const int32_t n = static_cast<int32_t>(p - t < 0.1 ? t - 1 : t);
    if (n >= 0 && n <= kSliderSteps) ZoomToScale(event, kLadder[n]);
}

void TB8ManagerMapInteractionBasic::ZoomOutButton(TQMapEvent& event, TQMapEventHistory&) {
    TQMOBaseMapper* map = MapOf(event);
    if (!map) return;
    const double p = ScaleToSliderPos(map->GetScale());
    const double t = std::trunc(p);
    // The mirror case: 3.5 goes to step 4, but 3.95 goes to step 5, as step 4 is almost reached
    // already.
    const int32_t n = static_cast<int32_t>(p - t > 0.9 ? t + 2 : t + 1);
    if (n >= 0 && n <= kSliderSteps) ZoomToScale(event, kLadder[n]);
}

void TB8ManagerMapInteractionBasic::SliderClick(TQMapEvent& event, TQMapEventHistory&) {
    ZoomToScale(event, SliderYToScale(SliderRect, event.Y));
}

void TB8ManagerMapInteractionBasic::SliderDrag(TQMapEvent& event, TQMapEventHistory&) {
    TQMOBaseMapper* map = MapOf(event);
    if (!map) return;
    const double s = SliderYToScale(SliderRect, event.Y);
    if (s == map->GetScale()) return;
    map->SetQuickDraw(true);
    ZoomToScale(event, s);
}

void TB8ManagerMapInteractionBasic::WheelZoom(TQMapEvent& event, bool in) {
    double f = WheelZoomFactor;
    // A factor above 1 widens the view, so zooming in uses the reciprocal. Ctrl halves the factor
    // and Shift doubles it; with both held, Ctrl wins.
    if (event.Shift & kCtrl) f = WheelZoomFactor / 2;
    else if (event.Shift & kShift) f = WheelZoomFactor * 2;
    ZoomAtEvent(event, in ? 1 / f : f);
}

void TB8ManagerMapInteractionBasic::ClickZoom(TQMapEvent& event, bool in) {
    TQMOBaseMapper* map = MapOf(event);
    // The selection manager may take the click (an object under the pointer).
    if (map && map->SelectAt(event.Button, event.Shift, event.X, event.Y, 0)) return;
    ZoomAroundPoint(event, false, in ? 1 / ClickZoomFactor : ClickZoomFactor);
}

void TB8ManagerMapInteractionBasic::DragPan(TQMapEvent& event, TQMapEventHistory& history) {
    TQMOBaseMapper* map = MapOf(event);
    if (!map) return;
    map->SetQuickDraw(true);
    if (history.Count < 1 || !(map->GetScale() > 0)) return;
    const TQMapEventHistoryEntry& down = history.Entry(1);
    // Measured from the press and the view at that time, so rounding does not add up over the
    // moves. At scale 0.01, 50 pixels to the right give dx = -5000, and the map follows the
    // pointer.
    const int64_t dx = Round((down.X - double(event.X)) / map->GetScale());
    const int64_t dy = Round((double(event.Y) - down.Y) / map->GetScale());
    map->SetViewRect(MoveWorldRectBy(down.ViewRect, dx, dy), true, false);
}

void TB8ManagerMapInteractionBasic::DragZoom(TQMapEvent& event, TQMapEventHistory& history) {
    TQMOBaseMapper* map = MapOf(event);
    if (!map || history.Count < 1) return;
    map->SetQuickDraw(true);
    TRect r = map->GetViewRect();
    const TQMapEventHistoryEntry& last = history.Entry(history.Count);
    int32_t refY;
    if (last.EventCount == 1) {
        // The first move: the view first centres on the point under the pointer.
        TPoint p;
        map->PixelToWorldPoint({event.X, event.Y}, p);
        const TPoint c = WorldRectCenter(r);
        r = MoveWorldRectBy(r, int64_t(p.X) - c.X, int64_t(p.Y) - c.Y);
        refY = history.Entry(1).Y;
    } else {
        refY = last.Y;
    }
    // The growth is exponential, so equal distances scale the view equally wherever the drag
    // stands. 10 pixels down with the left button give d = 50 and a factor of about 1.35; the
    // right button gives d = 10, about 1.06.
    double d = (double(event.Y) - refY) * 5;
    if (event.Button == kRight) d /= 5;
    const double f = std::pow(1.006, d);
    const double w = WorldRectWidth(r) * f;
    // Beyond the mapper's width limits the move is dropped, together with the recentring if it is
    // the first one.
    if (w < map->MinWorldWidth || w > map->MaxWorldWidth) return;
    const TPoint c = WorldRectCenter(r);
    // Half sizes are rounded and then doubled, so both halves are equal and the centre does not
    // drift.
    const int64_t hw = Round(WorldRectWidth(r) * f / 2);
    const int64_t hh = Round(WorldRectHeight(r) * f / 2);
    map->SetViewRect(ViewAround(c.X - hw, c.Y + hh, 2 * hw, 2 * hh), true, false);
}

void TB8ManagerMapInteractionBasic::QuickDrawOff(TQMapEvent& event, TQMapEventHistory&) {
    if (TQMOBaseMapper* map = MapOf(event)) map->SetQuickDraw(false);
}

void TB8ManagerMapInteractionBasic::SetBand(TQMapEvent& event, const TRect& band) {
    // Stored here as well as in the map, since RectangleZoom reads it back; a sender that is no
    // TQMOMap is not given the band.
    RubberBand = band;
    if (auto* map = dynamic_cast<TQMOMap*>(event.Sender)) map->SetRubberBand(band);
}

void TB8ManagerMapInteractionBasic::RubberBandMove(TQMapEvent& event, TQMapEventHistory& history) {
    if (history.Count < 1) return;
    const TQMapEventHistoryEntry& down = history.Entry(1);
    // Orders the corners, so dragging up or left still gives Left <= Right and Top <= Bottom.
    SetBand(event, {std::min(down.X, event.X), std::min(down.Y, event.Y), std::max(down.X, event.X),
                    std::max(down.Y, event.Y)});
}

void TB8ManagerMapInteractionBasic::RectangleZoom(TQMapEvent& event, TQMapEventHistory&) {
    TQMOBaseMapper* map = MapOf(event);
    // Copied first, because SetBand overwrites RubberBand with the empty rectangle.
    const TRect band = RubberBand;
    SetBand(event, kEmptyRect);
    if (!map) return;
    // Both sides need at least 4 pixels, so a slight slip during a click does not zoom into a tiny
    // area.
    if (band.Right - band.Left > 3 && band.Bottom - band.Top > 3) {
        TPoint a, b;
        map->PixelToWorldPoint({band.Left, band.Top}, a);
        map->PixelToWorldPoint({band.Right, band.Bottom}, b);
        const TRect target{a.X, a.Y, b.X, b.Y};
        if (!(target == map->GetViewRect())) map->SetViewRect(target, true, true);
    }
}

// Given to the rule itself and not to a step, so clearing the band does not depend on reaching
// RectangleZoom.
void TB8ManagerMapInteractionBasic::RubberBandOff(TQMapEvent& event, TQMapEventHistory&) { SetBand(event, kEmptyRect); }
