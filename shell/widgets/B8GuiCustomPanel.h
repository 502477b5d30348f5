#pragma once
// A panel that can paint its background as a vertical two-colour gradient
// (stacked panels join their gradients into one), and the one-line panel
// under the overview that shows where the pointer is: the coordinate
// system's short name and the position under the pointer on either map, the
// ground height once the pointer rests, and the map-sheet cell under it.
#include <cstdint>
#include <functional>
#include <string>

#include <QWidget>

#include "platform/core/Types.h"

class TQMapGrids;

enum class TB8BevelKind : uint8_t { None, Raised, Lowered };

class TB8GuiCustomPanel : public QWidget {
public:
    explicit TB8GuiCustomPanel(QWidget* parent = nullptr);

    bool GetGradient() const { return Gradient; }
    TColor GetGradientColor1() const { return GradientColor1; }
    TColor GetGradientColor2() const { return GradientColor2; }
    // Each setter stores a different value and repaints.
    void SetGradient(bool value);
    void SetGradientColor1(TColor value);
    void SetGradientColor2(TColor value);

    const std::string& GetCaption() const { return Caption; }
    void SetCaption(const std::string& value);

    TB8BevelKind BevelOuter = TB8BevelKind::None;
    TB8BevelKind BevelInner = TB8BevelKind::None;
    int BevelWidth = 1;
    int BorderWidth = 0;
    TColor Color;                 // the panel's colour (button face)
    Qt::Alignment TextAlignment = Qt::AlignCenter;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool Gradient = false;
    TColor GradientColor1;
    TColor GradientColor2;
    std::string Caption;
};

class TB8CurrentCoordPanel : public TB8GuiCustomPanel {
public:
    explicit TB8CurrentCoordPanel(QWidget* parent = nullptr);
    ~TB8CurrentCoordPanel() override;

    // Replaces the built-in text when set.
    std::function<void(TB8CurrentCoordPanel* sender, TPoint worldPoint, std::string& text)> OnFormat;
    // The map-grids root; none until the page sets it.
    TQMapGrids* MapGrids = nullptr;
    // The ground height at a point in metres, NaN for none; the current
    // view's elevation model when not set.
    std::function<double(TPoint)> HeightSource;

    void SubscribeMessages();
    void UnsubscribeMessages();
    std::string FormatPosition(TPoint worldPoint, bool withHeight, bool withGridCell);
};
