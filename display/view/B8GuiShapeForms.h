#pragma once
// The two small modal dialogs of editing: "Enter New Coordinate" (one
// coordinate typed in the current display system, optionally a map-marker
// text and colour) and "Select Predefined Shape" (a ready-made outline or a
// line by distance and bearing, with a preview). Error boxes go through a
// replaceable runner so that tests answer them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/view/B8PredefinedShapes.h"
#include "platform/core/Types.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;
class TB8ControlerEditing;
class TQHiddenCanvas;
class TQPaintPanel;
namespace platform {
class TBitmap32;
}

// Where the dialogs' error boxes go; the platform's message box by default.
using TB8ErrorBoxRunner = std::function<void(const std::string& text)>;
void SetShapeFormsErrorBox(TB8ErrorBoxRunner runner);
void ShowShapeFormsError(const std::string& text);

class TB8GuiCoordinateForm {
public:
    explicit TB8GuiCoordinateForm(QWidget* parent = nullptr);
    ~TB8GuiCoordinateForm();
    TB8GuiCoordinateForm(const TB8GuiCoordinateForm&) = delete;
    TB8GuiCoordinateForm& operator=(const TB8GuiCoordinateForm&) = delete;

    // The typed text in the display system; (-1, -1) unless it parsed completely.
    TPoint GetCoordinate() const;
    void SetCoordinate(TPoint point);
    int GetMarkerColorIndex() const;
    void SetMarkerColorIndex(int index);
    std::string GetMarkerText() const;
    void SetMarkerText(const std::string& text);
    bool GetAddMarker() const;
    void SetAddMarker(bool flag);
    bool IsAddMarkerVisible() const;
    void SetAddMarkerVisible(bool flag);
    void SetMarkerFieldsVisible(bool flag);
    void SetCaption(const std::string& caption);
    // The OK button: true (the dialog closes with OK) when the text parsed;
    // otherwise the reason in an error box and the dialog stays.
    bool AcceptClicked();
    // Shows the dialog modally; true on OK.
    bool Execute();
    // The on-show step: the system's name, focus and selection.
    void PrepareShow();

    QDialog* Dialog = nullptr;
    QLabel* LblProjectionName = nullptr;
    QLineEdit* EditCoordinates = nullptr;
    QCheckBox* CheckBoxAddMarker = nullptr;
    QLineEdit* EditMarkerText = nullptr;
    QComboBox* ComboBoxMarkerColor = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    bool FocusMarkerText = false;

private:
    void FitHeight();
};

class TB8PredefinedShapesForm {
public:
    explicit TB8PredefinedShapesForm(QWidget* parent = nullptr);
    ~TB8PredefinedShapesForm();
    TB8PredefinedShapesForm(const TB8PredefinedShapesForm&) = delete;
    TB8PredefinedShapesForm& operator=(const TB8PredefinedShapesForm&) = delete;

    // The shape list's change: the item's point count, field states and labels.
    void ShapeChanged();
    // Leaving a field or Enter in it: limits, then the update step.
    void EditsChanged();
    // The track bar's position shown, the shape rebuilt, the preview repainted.
    void UpdateShape();
    bool Execute();
    int Item() const;
    bool IsMagneticLine() const { return Item() == psLineMagneticNorth; }
    // The preview's pixel points for a panel of the given width.
    std::vector<TPoint> PreviewPoints(int width) const;

    std::vector<TQDoublePoint> ShapePoints;
    int32_t ShapePointCount = 0;
    double Size = 0.0;

    QDialog* Dialog = nullptr;
    QComboBox* ShapeCB = nullptr;
    QLabel* HeightLabel = nullptr;
    QLineEdit* HeightEdit = nullptr;
    QLabel* WidthLabel = nullptr;
    QLineEdit* WidthEdit = nullptr;
    QLineEdit* PointCntEdit = nullptr;
    QLabel* AngleLabel = nullptr;
    QSlider* AngleTB = nullptr;
    QLabel* AngleLbl = nullptr;
    // The preview panel, painted through an off-screen canvas: the
    // application's shared one, else its own.
    std::unique_ptr<TQPaintPanel> PreviewPP;
    std::unique_ptr<TQHiddenCanvas> OwnCanvas;
    void PaintPreview(platform::TBitmap32& canvas) const;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};

// Installs the controller's coordinate and predefined-shape seams with these
// dialogs, made on first use and kept by the seams.
void InstallEditingDialogs(TB8ControlerEditing& controller);
