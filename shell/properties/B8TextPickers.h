#pragma once
// Text pickers: text colour and font; then the text size (map layers) or
// height (user objects); the icon collection's icon and label choices; and
// the text angle. Each adds to the one before.
#include <functional>
#include <string>

#include "shell/properties/B8StylePickers.h"

class TB8DropDownList;
namespace platform {
class TImageList;
}

class B8TextStylePicker : public B8StyleColorPicker {
public:
    explicit B8TextStylePicker(TB8GuiPropertiesView* view);
    ~B8TextStylePicker() override;

    void Paint(QImage& bitmap, const QRect& rect) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

    // "Text Font" for targets without a font.
    virtual std::string GetFontName();
    virtual void SetFontName(const std::string& name);
    virtual QRect FontButtonRect(const QRect& row) const { return row; }
    virtual void PaintFontButton(QImage& bmp, const QRect& r);
    virtual void FontButtonClick();

    // Where the font list opens for a button at the given screen rectangle.
    static QRect FontListGeometry(const QRect& buttonOnScreen, int screenHeight);
    TB8DropDownList* FontList() const { return List; }
    const QRect& FontButton() const { return FontRect; }

protected:
    // A button with centred text, Arial 8 black, raised.
    void PaintTextButton(QImage& bmp, const QRect& r, const std::string& text, int triangle);
    // Runs a button's click for a release inside it; false when none took it.
    virtual bool ButtonClick(int x, int y);

    QRect FontRect;
    TB8DropDownList* List = nullptr;
};

class B8TextStyleSizePicker : public B8TextStylePicker {
public:
    using B8TextStylePicker::B8TextStylePicker;

    QRect FontButtonRect(const QRect& row) const override;
    virtual QRect SizeButtonRect(const QRect& row) const;
    virtual void PaintSizeButton(QImage& bmp, const QRect& r);
    virtual void SizeButtonClick();
    void Paint(QImage& bitmap, const QRect& rect) override;

    std::string SizeCaption();
    const QRect& SizeButton() const { return SizeRect; }

protected:
    bool ButtonClick(int x, int y) override;
    // Shows the range error through the view's dialog service.
    void RangeError(const std::string& text);

    QRect SizeRect;
};

class B8TextIconStylePicker : public B8TextStyleSizePicker {
public:
    explicit B8TextIconStylePicker(TB8GuiPropertiesView* view);

    void SetTarget(TQCItem* item, int objectIndex) override;
    uint32_t GetTextColor() override;
    void SetTextColor(uint32_t color) override;
    void PaintFontButton(QImage& bmp, const QRect& r) override;
    void FontButtonClick() override;
    void PaintSizeButton(QImage& bmp, const QRect& r) override;
    void SizeButtonClick() override;

    void SetImageList(platform::TImageList* list);
    platform::TImageList* ImageList() const { return Images; }
    // The icon number (1-based) of the object at the object index, or of
    // object 1 when the index is outside 1..count; 0 without one.
    int CurrentIconNumber();
    // Gives the icon (0-based image index) to the object at the object
    // index, or to every object when the index is outside 1..count.
    void ApplyIcon(int imageIndex);
    void SetLabelType(int type);

    // The icon choice: given the list and the current index, answers
    // whether the user chose and the chosen index. Default: the shared
    // icon selection dialog.
    std::function<bool(platform::TImageList*, int& index)> IconChooser;
    // The label menu: given the current type, answers the chosen one or -1.
    std::function<int(int current, QPoint screenPos)> LabelChooser;

protected:
    bool IsIconTarget() const;

private:
    platform::TImageList* Images = nullptr;
};

class B8TextStyleSizeRotationPicker : public B8TextIconStylePicker {
public:
    using B8TextIconStylePicker::B8TextIconStylePicker;

    QRect FontButtonRect(const QRect& row) const override;
    QRect SizeButtonRect(const QRect& row) const override;
    void Paint(QImage& bitmap, const QRect& rect) override;

    std::string AngleCaption();
    void AngleButtonClick();
    const QRect& AngleButton() const { return AngleRect; }

protected:
    bool ButtonClick(int x, int y) override;

    QRect AngleRect;
};

// Text answers read as numbers: the whole string, spaces round it allowed.
bool ParseWholeNumber(const std::string& text, long long& value);
bool ParseDecimalNumber(const std::string& text, double& value);
