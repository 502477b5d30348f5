#pragma once
// Colour pickers with a row of style buttons under the colour band: line
// colour, width and pen style; fill colour and brush style; and the fill
// picker with a ninth button that fills with a texture of the sheet.
#include <QImage>
#include <memory>
#include <vector>

#include "shell/properties/B8GuiPropertiesView.h"

class QListWidget;

// A colour picker 39 high whose band is the top part and whose grid is one
// row of 64 columns; the buttons fill the rest.
class B8StyleColorPicker : public B8ColorPicker {
public:
    explicit B8StyleColorPicker(TB8GuiPropertiesView* view);
    QRect ColorBandRect(const QRect& rect) const override;
    // The button row: from 2 pixels below the band to the bottom.
    QRect ButtonRow(const QRect& rect) const;

protected:
    // One style button: navy with white marks and sunken when current.
    void PaintButtonFace(QImage& bmp, const QRect& r, bool current) const;
};

class B8LineStylePicker : public B8StyleColorPicker {
public:
    static constexpr int kMaxWidth = 4;
    explicit B8LineStylePicker(TB8GuiPropertiesView* view);

    void Paint(QImage& bitmap, const QRect& rect) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

    // Read back as 1..4 (1 for targets without a width).
    int GetLineWidth();
    void SetLineWidth(int n);
    // The pen style's low 7 bits; -1 without a style to read.
    int GetLineStyle();
    void SetLineStyle(int style);
    const std::vector<QRect>& WidthButtons() const { return WidthRects; }
    const std::vector<QRect>& StyleButtons() const { return StyleRects; }

private:
    std::vector<QRect> WidthRects;
    std::vector<QRect> StyleRects;
};

class B8FillStylePicker : public B8StyleColorPicker {
public:
    explicit B8FillStylePicker(TB8GuiPropertiesView* view);

    void Paint(QImage& bitmap, const QRect& rect) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

    virtual int StyleCount() const { return 8; }
    // The current style button, -1 for none.
    virtual int SelectedStyle();
    virtual void SelectStyle(QPoint point, int index);
    virtual void PaintStyleButton(QImage& bmp, const QRect& r, bool selected, int index);
    const std::vector<QRect>& StyleButtons() const { return StyleRects; }

private:
    std::vector<QRect> StyleRects;
};

class B8TexturedFillStylePicker : public B8FillStylePicker {
public:
    explicit B8TexturedFillStylePicker(TB8GuiPropertiesView* view);
    ~B8TexturedFillStylePicker() override;

    int StyleCount() const override { return 9; }
    int SelectedStyle() override;
    void SelectStyle(QPoint point, int index) override;
    void PaintStyleButton(QImage& bmp, const QRect& r, bool selected, int index) override;

    // The texture images (the render data's sheet); not owned.
    void SetTextureSheet(const std::vector<QImage>* sheet) { Sheet = sheet; }
    const std::vector<QImage>* TextureSheet() const { return Sheet; }
    // The target's texture index, -1 for targets without one.
    int GetTextureIndex();
    // A texture chosen in the list: stored, then the stored texture is used.
    void ChooseTexture(int index);
    // Opens the drop-down list of textures under (or above) the button.
    virtual void OpenTextureList();
    const QRect& TextureButton() const { return TextureRect; }
    QListWidget* TextureList() const { return List; }

    // Where the list opens for a button at the given screen rectangle.
    static QRect TextureListGeometry(const QRect& buttonOnScreen, int screenHeight);

private:
    void SetFillOff(bool ask);

    const std::vector<QImage>* Sheet = nullptr;
    QListWidget* List = nullptr;
    QRect TextureRect;
};
