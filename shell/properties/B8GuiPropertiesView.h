#pragma once
// The sidebar's style panel: a painted widget that stacks pickers, each a
// strip showing and changing one group of style properties of the target
// item. Everything is painted into a 32-bit ARGB buffer first, so the
// disabled wash can work per pixel and tests can grab the result headless.
#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPushButton;
class TQCItem;
class TQDialogService;
class TB8GuiPropertiesView;

// The pickers' view of a target: which kind it is decides how a value is
// read and written.
enum class TB8PickerTargetKind { None, VectorLayer, Collection, UserFolder, GpsNode, Other };
TB8PickerTargetKind PickerTargetKind(TQCItem* item);

// Asks "The <words> change will be applied to all sub-items. Continue?";
// true on Yes. Without a dialog service nothing is changed.
bool ConfirmFolderChange(TB8GuiPropertiesView* view, const std::string& propertyWords);

// The render data's texture images as the fill pickers draw them, read
// once they are there; empty without render data.
const std::vector<QImage>* RenderDataTextureSheet();

// The raised (or sunken) one-pixel edge of a picker's band or button.
void DrawPickerFrame(QImage& bmp, const QRect& r, bool raised = true);

class B8SettingsPicker {
public:
    explicit B8SettingsPicker(TB8GuiPropertiesView* view);
    virtual ~B8SettingsPicker() = default;

    virtual void Paint(QImage& bitmap, const QRect& rect) { (void)bitmap; (void)rect; }
    virtual int DisabledAreaCount() const { return Enabled ? 0 : 1; }
    virtual QRect DisabledArea(int index) const { (void)index; return PaintedRect; }
    virtual void SetTarget(TQCItem* item, int objectIndex);
    virtual bool MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y) { (void)shift; LastMouse = QPoint(x, y); }
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
    {
        (void)button; (void)shift; (void)x; (void)y;
    }

    TB8GuiPropertiesView* View() const { return Owner; }
    bool GetEnabled() const { return Enabled; }
    void SetEnabled(bool value);
    bool GetVisible() const { return Visible; }
    void SetVisible(bool value);
    const std::string& GetCaption() const { return Caption; }
    void SetCaption(const std::string& value) { Caption = value; }
    int GetHeight() const { return Height; }
    void SetHeight(int value) { Height = value; }
    TQCItem* GetTarget() const { return Target; }
    int GetObjectIndex() const { return ObjectIndex; }
    const QRect& GetPaintedRect() const { return PaintedRect; }
    void SetPaintedRect(const QRect& r) { PaintedRect = r; }
    bool GetSingleValue() const { return SingleValue; }
    void SetSingleValue(bool value) { SingleValue = value; }
    uint32_t GetBackground() const { return Background; }

protected:
    TB8GuiPropertiesView* Owner;
    bool Enabled = true;
    bool Visible = true;
    std::string Caption;
    int Height = 16;
    TQCItem* Target = nullptr;
    int ObjectIndex = -1;
    QRect PaintedRect{-1, -1, 0, 0};
    QPoint LastMouse{-1, -1};
    bool SingleValue = false;
    uint32_t Background = 0xC0C0C0;
};

class B8ColorPicker : public B8SettingsPicker {
public:
    enum TargetProperty { LineColor = 0, FillColor = 1, TextColor = 2 };
    struct Cell {
        uint32_t Color = 0;
        QRect Rect;
    };

    explicit B8ColorPicker(TB8GuiPropertiesView* view);

    void Paint(QImage& bitmap, const QRect& rect) override;
    bool MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

    // The colour shown and changed (0x00BBGGRR); 0 for targets of other kinds.
    virtual uint32_t GetTextColor();
    virtual void SetTextColor(uint32_t color);
    // The colour band inside the picker's rectangle: the whole of it here.
    virtual QRect ColorBandRect(const QRect& rect) const { return rect; }

    void SetTargetProperty(TargetProperty p) { Property = p; }
    TargetProperty GetTargetProperty() const { return Property; }
    void SetGrid(int rows, int columns);
    int GetRows() const { return Rows; }
    int GetColumns() const { return Columns; }
    int GetGridLightness() const { return GridLightness; }
    int GetGridSaturation() const { return GridSaturation; }
    void SetGridLightness(int value);
    void SetGridSaturation(int value);
    // Valid after painting.
    const QRect& SwatchRect() const { return Swatch; }
    const QRect& RampRect() const { return Ramp; }
    const QRect& GridRect() const { return Grid; }
    const QRect& LightnessThumbRect() const { return LightnessThumb; }
    const QRect& SaturationThumbRect() const { return SaturationThumb; }
    const std::vector<Cell>& Cells() const { return CellArray; }
    int CellCount() const { return ValidCells; }
    // Lays out and fills the grid cells in the grid rectangle.
    void RebuildCells();

protected:
    void ApplyColor(uint32_t color);
    int ThumbX(int value) const;
    int ValueAtX(int x) const;

    QRect Swatch, Ramp, Grid, LightnessThumb, SaturationThumb;
    TargetProperty Property = LineColor;
    int Rows = 3;
    int Columns = 9;
    int GridLightness = 128;
    int GridSaturation = 128;
    std::vector<Cell> CellArray;
    int ValidCells = 0;
    bool CellsDirty = true;
    bool DragLightness = false;
    bool DragSaturation = false;
};

// Band height of the style pickers: round(0.5 x height) - 1 in 3..16,
// halves rounded to even.
int StyleBandHeight(int pickerHeight);

// Where a picker's drop-down list opens for a button at the given screen
// rectangle: below it when the button's top is at most `threshold`, else
// above with its bottom at the button's top; its right edge at the button's
// right edge, kept on screen at the left; at most maxHeight high.
QRect DropDownGeometry(const QRect& buttonOnScreen, int screenHeight, int width, int maxHeight, int threshold);

class TB8GuiPropertiesView : public QWidget {
public:
    explicit TB8GuiPropertiesView(QWidget* owner = nullptr);
    ~TB8GuiPropertiesView() override;

    void AddPicker(std::unique_ptr<B8SettingsPicker> picker);
    // Makes a picker of this view, adds it and answers it.
    template <class P>
    P* AddNewPicker() {
        auto picker = std::make_unique<P>(this);
        P* added = picker.get();
        AddPicker(std::move(picker));
        return added;
    }
    void ClearPickers(bool repaint);
    const std::vector<std::unique_ptr<B8SettingsPicker>>& Pickers() const { return PickerList; }

    // Bus notices: the map scale changed; the edit target changed or the
    // edit finished. Nothing here; the panels built on the view use them.
    virtual void OnMapScale(void* sender, double scale) { (void)sender; (void)scale; }
    virtual void OnEditTarget(void* sender, void* item, int32_t value) { (void)sender; (void)item; (void)value; }
    virtual void SetTarget(TQCItem* item, int objectIndex);
    // For targets edited in a dialog: no target, every picker hidden, and a
    // "Properties..." button across the top that runs the handler.
    virtual void ShowPropertiesButton(std::function<void()> onClick);
    QPushButton* PropertiesButton() const { return Button; }
    TQCItem* GetTarget() const { return Target; }
    int GetObjectIndex() const { return ObjectIndex; }

    uint32_t GetBackground() const { return Background; }
    void SetBackground(uint32_t color) { Background = color; update(); }
    bool GetFrame() const { return Frame; }
    void SetFrame(bool value) { Frame = value; update(); }

    // Confirmations and the shared colour dialog; none: folder changes are
    // refused and the swatch opens nothing.
    void SetDialogService(TQDialogService* service) { Dialogs = service; }
    TQDialogService* DialogService() const { return Dialogs; }

    // Paints the whole view into the buffer (sized to the widget).
    void RenderTo(QImage& buffer);
    // Mouse handling, in widget coordinates.
    void HandleMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void HandleMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void HandleMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    B8SettingsPicker* MousePicker() const { return Holder; }
    int RepaintCount() const { return Repaints; }
    void Repaint() { ++Repaints; update(); }

    // The disabled wash of one pixel (0xAARRGGBB), alpha kept.
    static uint32_t WashPixel(uint32_t argb);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TQCItem* Target = nullptr;
    int ObjectIndex = -1;
    std::vector<std::unique_ptr<B8SettingsPicker>> PickerList;
    uint32_t Background = 0xF0F0F0;
    bool Frame = true;
    B8SettingsPicker* Holder = nullptr;
    TQDialogService* Dialogs = nullptr;
    int Repaints = 0;
    QImage Buffer;
    QPushButton* Button = nullptr;
    std::function<void()> ButtonHandler;
};
