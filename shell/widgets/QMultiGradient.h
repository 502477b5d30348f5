#pragma once
// A colour ramp editor: a horizontal gradient through colour stops with a
// pointed handle per stop along the top. Clicking an empty place adds a
// stop, inner stops are dragged sideways and removed with Ctrl- or
// Shift-click, and a click on a stop recolours it.
#include <functional>
#include <memory>

#include "display/styles/QColorPosList.h"
#include "display/view/QPaintPanel.h"

class TQColorDialog;

class TQMultiGradient : public TQPaintPanel {
public:
    explicit TQMultiGradient(QWidget* parent = nullptr);
    ~TQMultiGradient() override;

    TQColorPosList& Stops() { return *StopList; }
    int Count() const { return StopList->GetCount(); }
    TColor GetColor(int i) const { return StopList->GetColor(i); }
    void SetColor(int i, TColor color);
    void SetPosition(int i, double position);
    void AddStop(TColor color, bool notify, double position);
    void DeleteStop(int i);
    TColor ColorAt(double position) const { return StopList->ColorAtPosition(position); }
    int StopX(const TRect& r, int i) const { return StopList->StopToX(r, i); }
    TRect SpanRect(const TRect& r, int i, int j) const { return StopList->GetSpanRect(r, i, j); }
    TRect HandleRect(const TRect& r, int i) const;
    int StopAt(const TRect& r, int x, int y) const;
    // Not owned.
    void SetColorDialog(TQColorDialog* dialog) { ColorDialog = dialog; }

    std::function<void(TQMultiGradient* sender)> OnChange;

    int DragIndex = -1;
    int DragStartPos = -1;
    int DragMin = -1;
    int DragMax = -1;

    // The protected notifications, for the owner's tests and scripted use.
    void PressAt(platform::TShiftState shift, int x, int y) { MouseDown(platform::mbLeft, shift, x, y); }
    void MoveTo(int x, int y) { MouseMove(platform::ssLeft, x, y); }
    void ReleaseAt(int x, int y) { MouseUp(platform::mbLeft, 0, x, y); }

protected:
    void DrawFrame(platform::TBitmap32& canvas, const TRect& rect) override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;

private:
    TRect ClientRect() const { return TRect{0, 0, Width(), Height()}; }
    int RampPos(int x) const;
    void Changed();
    // Runs the colour dialog from the colour; false without a dialog (then
    // says so) or when cancelled.
    bool ChooseColor(TColor& color);

    std::unique_ptr<TQColorPosList> StopList;
    TQColorDialog* ColorDialog = nullptr;
};
