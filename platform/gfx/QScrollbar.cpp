/*
 * Turns mouse input into a scroll position and draws the bar from it. SetBounds splits the
 * rectangle into the track and, where there is room, an arrow button at either end; Paint then
 * places the thumb from position, page size and maximum. The mouse methods test against the
 * rectangles those two left behind, so layout and painting come before input. A held arrow keeps
 * stepping on a timer until MouseUp.
 */
#include "platform/gfx/QScrollbar.h"

#include <algorithm>
#include <cmath>

#include <QTimer>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"

namespace {

int Nearest(double x) { return static_cast<int>(std::nearbyint(x)); }

// Right and bottom edges are exclusive, so a pixel where button and track meet belongs to only
// one.
bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

} // namespace

struct TQScrollbar::Timer {
    QTimer timer;
};

TQScrollbar::TQScrollbar()
    : PatternColor1(platform::clBtnHighlight), PatternColor2(platform::clBtnFace),
      pattern_(std::make_unique<platform::TBitmap32>(8, 8)) {
    BuildPattern();
}

// Defaulted here, where Timer is a complete type and can be deleted.
TQScrollbar::~TQScrollbar() = default;

// Bakes a one-pixel checkerboard of the two colours into the bitmap; a later colour change reaches
// the track only through another call.
void TQScrollbar::BuildPattern() {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern_->SetPixel(x, y, platform::Color32((x + y % 2) % 2 == 1 ? PatternColor2 : PatternColor1));
}

void TQScrollbar::SetBounds(const TRect& rect) {
    bounds_ = track_ = rect;
    const int thickness = horizontal_ ? rect.Bottom - rect.Top : rect.Right - rect.Left;
    const int length = horizontal_ ? rect.Right - rect.Left : rect.Bottom - rect.Top;
    const int a = std::min(thickness, 21);
    // A 16 by 100 bar passes (37 < 100) and keeps a track of 68; a short one gives its whole
    // length to the track.
    arrowsShown_ = ShowArrows && 2 * a + 5 < length;
    firstButton_ = secondButton_ = TRect{};
    if (arrowsShown_) {
        firstButton_ = secondButton_ = rect;
        if (horizontal_) {
            firstButton_.Right = rect.Left + a;
            secondButton_.Left = rect.Right - a;
            track_.Left = firstButton_.Right;
            track_.Right = secondButton_.Left;
        } else {
            firstButton_.Bottom = rect.Top + a;
            secondButton_.Top = rect.Bottom - a;
            track_.Top = firstButton_.Bottom;
            track_.Bottom = secondButton_.Top;
        }
    }
    trackLength_ = horizontal_ ? TrackWidth() : TrackHeight();
    // Until the next Paint the thumb covers the track, so a press there drags instead of paging.
    thumb_ = track_;
}

void TQScrollbar::SetHorizontal(bool value) {
    if (value == horizontal_) return;
    horizontal_ = value;
    SetBounds(track_);
}

void TQScrollbar::SetPositionEx(bool silent, int32_t value) {
    if (value != position_ && max_ != pageSize_) {
        // With maximum 100 and page 20, 95 becomes 80; the outer max gives 0 when the page exceeds
        // the maximum.
        value = std::max(std::min(value, max_ - pageSize_), 0);
        if (value != position_) {
            position_ = value;
            if (!silent) Changed();
        }
    }
    // With nothing to scroll the position drops to 0 without calling OnChange.
    if (pageSize_ >= max_ && position_ > 0) position_ = 0;
}

void TQScrollbar::Changed() {
    if (OnChange) OnChange(this);
}

bool TQScrollbar::MouseDown(int x, int y) {
    if (!Inside(bounds_, x, y)) return false;
    if (pageSize_ >= max_) return true;
    if (Inside(thumb_, x, y)) {
        dragging_ = true;
        // Remembers where the thumb was gripped, so it does not jump to the pointer on the first
        // move.
        dragOffset_ = horizontal_ ? x - thumb_.Left : y - thumb_.Top;
    } else if (Inside(track_, x, y)) {
        const bool before = horizontal_ ? x < thumb_.Left : y < thumb_.Top;
        SetPosition(before ? position_ - pageSize_ : position_ + pageSize_);
    } else {
        StartRepeat(0.3);
        if (Inside(firstButton_, x, y)) {
            firstHeld_ = true;
            SetPosition(position_ - SmallChange);
        } else {
            secondHeld_ = true;
            SetPosition(position_ + SmallChange);
        }
    }
    return true;
}

bool TQScrollbar::MouseMove(int x, int y) {
    if (!dragging_ || pageSize_ >= max_) return false;
    // On a track from 16 to 116 gripped 5 in, x = 71 gives 0.5, half of the maximum.
    const double f = horizontal_ ? double(x - dragOffset_ - track_.Left) / (track_.Right - track_.Left)
                                 : double(y - dragOffset_ - track_.Top) / (track_.Bottom - track_.Top);
    SetPosition(Nearest(f * max_));
    return true;
}

void TQScrollbar::MouseUp() {
    StopRepeat();
    dragging_ = false;
    const bool held = firstHeld_ || secondHeld_;
    firstHeld_ = secondHeld_ = false;
    // Sent after the flags are cleared, so the handler sees the arrows released, even if the
    // position never moved.
    if (held) Changed();
}

void TQScrollbar::StartRepeat(double delaySeconds) {
    if (!repeatTimer_) {
        repeatTimer_ = std::make_unique<Timer>();
        QObject::connect(&repeatTimer_->timer, &QTimer::timeout, [this] { RepeatTick(); });
    }
    repeatTimer_->timer.setInterval(Nearest(delaySeconds * 1000.0));
    repeatTimer_->timer.start();
}

void TQScrollbar::StopRepeat() {
    if (repeatTimer_) repeatTimer_->timer.stop();
}

void TQScrollbar::RepeatTick() {
    if (firstHeld_) SetPosition(position_ - SmallChange);
    else if (secondHeld_) SetPosition(position_ + SmallChange);
    // Repeats speed up from 300 ms by 50 a tick and settle at 50.
    if (repeatTimer_ && repeatTimer_->timer.interval() > 50)
        repeatTimer_->timer.setInterval(repeatTimer_->timer.interval() - 50);
}

bool TQScrollbar::Repeating() const { return repeatTimer_ && repeatTimer_->timer.isActive(); }

int TQScrollbar::RepeatInterval() const { return repeatTimer_ ? repeatTimer_->timer.interval() : 0; }

void TQScrollbar::Paint(platform::TCanvas& canvas) {
    using namespace platform;
    thumb_ = track_;
    if (pageSize_ < max_ && max_ > 0 && trackLength_ > 2) {
        canvas.Brush.Bitmap = pattern_.get();
        canvas.FillRect(track_);
        // Detaches the pattern so the brush keeps no pointer to a bitmap this object owns.
        canvas.Brush.Bitmap = nullptr;
        const int c = Nearest(double(pageSize_) / max_ * trackLength_);
        const int length = c > 5 ? c : 6;
        // The thumb is at least 6 long; the excess comes off the travel. Track 100, maximum 1000,
        // page 20: c = 2, e = 4, so position 500 starts at 48.
        const int e = c > 5 ? 0 : 6 - c;
        int start = Nearest(double(position_) / max_ * (trackLength_ - e));
        // Pins the last position to the track's end, whatever the rounding gave.
        if (position_ >= max_ - pageSize_) start = trackLength_ - length;
        if (horizontal_) {
            thumb_.Left = track_.Left + start;
            thumb_.Right = thumb_.Left + length;
        } else {
            thumb_.Top = track_.Top + start;
            thumb_.Bottom = thumb_.Top + length;
        }
    }
    DrawBevelRect(canvas, thumb_, PatternColor2, true, false, false, bsSolid);
    if (!arrowsShown_) return;
    DrawBevelRect(canvas, firstButton_, PatternColor2, !firstHeld_, false, false, bsSolid);
    DrawCenteredArrow(canvas, firstButton_, horizontal_ ? 0 : 2, true, clBtnShadow, 1, 3);
    DrawBevelRect(canvas, secondButton_, PatternColor2, !secondHeld_, false, false, bsSolid);
    DrawCenteredArrow(canvas, secondButton_, horizontal_ ? 1 : 3, true, clBtnShadow, 1, 3);
}
