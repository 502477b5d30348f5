#pragma once
// The last picker of both properties views: transparency (a toggle and a
// gradient), anti-aliasing, the zoom levels the target shows at and the
// functions that apply to it.
#include <functional>
#include <string>
#include <vector>

#include "shell/properties/B8GuiPropertiesView.h"

// One entry of a picker's pop-up menu; an empty caption is a separator.
struct TB8PickerMenuItem {
    std::string Caption;
    bool Enabled = true;
    bool Checked = false;
    std::function<void()> Action;
    std::vector<TB8PickerMenuItem> Submenu;
};
using TB8PickerMenu = std::vector<TB8PickerMenuItem>;

class B8ExtStylePicker : public B8SettingsPicker {
public:
    static constexpr double kAllLevels = 99999;

    explicit B8ExtStylePicker(TB8GuiPropertiesView* view);

    void Paint(QImage& bitmap, const QRect& rect) override;
    int DisabledAreaCount() const override;
    QRect DisabledArea(int index) const override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

    void SetLinkedPicker(B8ColorPicker* picker) { Linked = picker; }
    void SetTransparencyAvailable(bool value) { TransparencyAvailable = value; }
    bool GetTransparencyAvailable() const { return TransparencyAvailable; }
    void SetMapScale(double scale) { MapScale = scale; }
    double GetMapScale() const { return MapScale; }
    void SetObjectKind(uint8_t kind) { ObjectKind = kind; }
    uint8_t GetObjectKind() const { return ObjectKind; }

    // Target values (see the picker base for the kinds).
    int GetOpacity();
    void SetOpacity(int opacity);
    bool GetAntialias();
    void SetAntialias(bool on);
    double GetShowScale();
    double GetHideScale();
    void SetScales(double show, double hide);
    bool GetQuickDraw();

    TB8PickerMenu VisibilityMenu();
    TB8PickerMenu FunctionsMenu();
    // Shows a menu at a screen point; default: a Qt pop-up menu.
    std::function<void(const TB8PickerMenu&, QPoint)> MenuRunner;

    const QRect& TransparencyToggle() const { return ToggleRect; }
    const QRect& Gradient() const { return GradientRect; }
    const QRect& AntialiasToggle() const { return AARect; }
    const QRect& ShowLevelButton() const { return ShowRect; }
    const QRect& FunctionsButton() const { return FuncRect; }

private:
    void PaintToggle(QImage& bmp, const QRect& r, bool checked);

    QRect BandRect, ToggleRect, GradientRect, AARect, RowRect, ShowRect, FuncRect;
    B8ColorPicker* Linked = nullptr;
    bool TransparencyAvailable = true;
    double MapScale = 0;
    uint8_t ObjectKind = 0;
};
