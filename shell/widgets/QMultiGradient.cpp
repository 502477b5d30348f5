/*
 * Shows a colour ramp with draggable handles and turns mouse input into edits of its stop list. A
 * press either deletes a stop, adds one, recolours an end stop or starts dragging an inner one;
 * moves and the release then work on DragIndex, which is -1 when no drag is running. Edits that
 * alter the list pass through Changed, which repaints and then calls OnChange. The drag limits and
 * mouse positions are whole ten-thousandths of the width, while the setters take fractions from 0
 * to 1.
 */
#include "shell/widgets/QMultiGradient.h"

#include <algorithm>
#include <cmath>

#include "foundation/app/QDialogs.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/CanvasUtils.h"

namespace {
constexpr TColor kStartGreen = 0x008000; // red 0, green 128, blue 0
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kButtonFace = 0xF0F0F0;
constexpr TColor kLime = 0x00FF00;
} // namespace

TQMultiGradient::TQMultiGradient(QWidget* parent)
    : TQPaintPanel(parent), StopList(std::make_unique<TQColorPosList>(kStartGreen, kWhite))
{
    IndentBorderStyle = ibsSunken;
}

TQMultiGradient::~TQMultiGradient() = default;

void TQMultiGradient::Changed()
{
    Invalidate();
    if (OnChange)
        OnChange(this);
}

void TQMultiGradient::SetColor(int i, TColor color)
{
    if (StopList->SetColor(i, color))
        Changed();
}

void TQMultiGradient::SetPosition(int i, double position)
{
    if (StopList->SetPosition(i, position))
        Changed();
}

// With notify false there is neither a repaint nor an OnChange call, so the caller has to see to
// both.
void TQMultiGradient::AddStop(TColor color, bool notify, double position)
{
    StopList->AddStop(color, position);
    if (notify)
        Changed();
}

void TQMultiGradient::DeleteStop(int i)
{
    if (StopList->DeleteStop(i))
        Changed();
}

TRect TQMultiGradient::HandleRect(const TRect& r, int i) const
{
    const int x = StopX(r, i);
    return TRect{x - 6, r.Top + 1, x + 6, r.Top + 19};
}

int TQMultiGradient::StopAt(const TRect& r, int x, int y) const
{
    // Both edges count as hits, so a handle centred on x 50 answers from 44 to 56.
    const auto hit = [&](int i) {
        const TRect h = HandleRect(r, i);
        return x >= h.Left && x <= h.Right && y >= h.Top && y <= h.Bottom;
    };
    const int n = Count();
    // Handles can overlap, so the search runs opposite to the drawing order in DrawFrame: inner
    // stops from the last down, then the last stop, then the first. The handle on top gets the
    // click.
    for (int i = n - 2; i >= 1; --i)
        if (hit(i))
            return i;
    if (n > 1 && hit(n - 1))
        return n - 1;
    if (n > 0 && hit(0))
        return 0;
    return -1;
}

int TQMultiGradient::RampPos(int x) const
{
    // At a width of 200, x 50 gives 2500. The lower bound of 1 avoids dividing by zero on a
    // control without width.
    return static_cast<int>(std::nearbyint(double(x) / std::max(1, Width()) * 10000));
}

bool TQMultiGradient::ChooseColor(TColor& color)
{
    if (!ColorDialog) {
        ShowMessage("Color dialog not defined");
        return false;
    }
    ColorDialog->Color = static_cast<uint32_t>(color);
    if (!ColorDialog->Execute())
        return false;
    color = static_cast<TColor>(ColorDialog->Color);
    return true;
}

void TQMultiGradient::DrawFrame(platform::TBitmap32& canvas, const TRect& r)
{
    const int n = Count();
    if (n > 1) {
        for (int i = 1; i < n; ++i)
            platform::DrawGradientRect(0, canvas.Canvas(), SpanRect(r, i - 1, i), GetColor(i - 1), GetColor(i));
    } else {
        platform::DrawGradientRect(0, canvas.Canvas(), r, GetColor(0), GetColor(0));
    }
    if (n > 0) {
        platform::DrawSliderThumb(canvas.Canvas(), HandleRect(r, 0), kButtonFace, true);
        if (n > 1)
            platform::DrawSliderThumb(canvas.Canvas(), HandleRect(r, n - 1), kButtonFace, true);
    }
    for (int i = 1; i < n - 1; ++i)
        platform::DrawSliderThumb(canvas.Canvas(), HandleRect(r, i), i == DragIndex ? kLime : kButtonFace, true);
    TQPaintPanel::DrawFrame(canvas, r);
}

void TQMultiGradient::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    TQPaintPanel::MouseDown(button, shift, x, y);
    if (button != platform::mbLeft)
        return;
    const TRect r = ClientRect();
    if (shift & (platform::ssShift | platform::ssCtrl)) {
        DeleteStop(StopAt(r, x, y));
        return;
    }
    DragIndex = StopAt(r, x, y);
    const int pos = RampPos(x);
    if (DragIndex < 0) {
        TColor c = ColorAt(double(x) / std::max(1, Width()));
        if (ChooseColor(c))
            AddStop(c, true, double(x) / std::max(1, Width()));
        return;
    }
    if (DragIndex > 0 && DragIndex < Count() - 1) {
        // The neighbours' positions bound the drag, so a stop can't pass another and its index
        // stays valid until the release.
        DragMin = StopList->Positions[DragIndex - 1];
        DragMax = StopList->Positions[DragIndex + 1];
        DragStartPos = pos;
        Invalidate();
        return;
    }
    const int i = DragIndex;
    // End stops don't drag. Clearing the index before the dialog keeps later moves and the release
    // from acting on them.
    DragIndex = -1;
    TColor c = GetColor(i);
    if (ChooseColor(c))
        SetColor(i, c);
}

void TQMultiGradient::MouseMove(platform::TShiftState shift, int x, int y)
{
    TQPaintPanel::MouseMove(shift, x, y);
    if (DragIndex < 0)
        return;
    const int p = std::clamp(RampPos(x), DragMin, DragMax);
    if (p != StopList->Positions[DragIndex])
        SetPosition(DragIndex, p / 10000.0);
}

void TQMultiGradient::MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    TQPaintPanel::MouseUp(button, shift, x, y);
    if (DragIndex < 0)
        return;
    // A release at the ramp position of the press counts as a click and recolours the stop.
    if (RampPos(x) == DragStartPos) {
        TColor c = GetColor(DragIndex);
        if (ChooseColor(c))
            SetColor(DragIndex, c);
    }
    DragIndex = -1;
    Invalidate();
}
