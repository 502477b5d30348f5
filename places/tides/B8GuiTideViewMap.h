#pragma once
// The tide viewer's small map of New Zealand: an overview picture with a
// square for every port (lime standard ports, yellow secondary ports, the
// calendar's port red). Hovering names the nearest port in the calendar's
// message band; a click shows its tides.
#include <memory>
#include <string>

#include "display/view/QPaintPanel.h"

class TQC;
class TQCAbsPort;
class TQCMoonTidePanel;
namespace platform {
class TBitmap32;
}

// The overview's extent file: exactly four lines, each an integer in world
// decimetres (top, left, bottom, right); false for anything else.
bool ReadOverviewExtent(const std::string& fileName, TRect& extent);

class TB8GuiTideViewMap : public TQPaintPanel {
public:
    explicit TB8GuiTideViewMap(QWidget* parent = nullptr);
    ~TB8GuiTideViewMap() override;

    // New Zealand in NZMG decimetres, y up.
    static constexpr TRect kFullExtent{19532726, 68128523, 30371278, 52902374};

    TPoint WorldToPixel(TPoint p) const;
    TPoint PixelToWorld(TPoint p) const;
    void SetBackgroundColor(TColor color);
    TColor BackgroundColor() const { return Background; }
    void SetViewRect(const TRect& rect);
    double Scale() const { return ViewScale; }
    // The overview picture and the ".bpr" extent beside it; without both the
    // map shows its background and the marks only.
    void LoadOverview(const std::string& fileName);
    bool HasOverview() const;
    void SetPortRoot(TQC* root);
    void SetPanel(TQCMoonTidePanel* panel) { Panel = panel; }

    void HoverAt(int x, int y) { MouseMove(0, x, y); }
    void ClickAt(int x, int y) { MouseUp(platform::mbLeft, 0, x, y); }
    void Leave() { MouseLeave(); }

protected:
    void Resize() override;
    void DrawFrame(platform::TBitmap32& canvas, const TRect& rect) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseLeave() override;

private:
    void Fit();
    TQCAbsPort* PortAt(int x, int y) const;

    TRect FullExtent = kFullExtent;
    TRect ViewRect{};
    double ViewScale = -1;
    std::unique_ptr<platform::TBitmap32> Overview, ScaledOverview;
    TRect OverviewExtent{};
    TColor Background = 0x800000;
    TQC* PortRoot = nullptr;
    TQCMoonTidePanel* Panel = nullptr;
};
