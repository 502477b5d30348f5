#include "display/view/B8GuiShapeForms.h"
#include "platform/gui/QtConvert.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <cstdlib>

#include "display/view/B8ControlerEditing.h"
#include "display/view/QPaintPanel.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/QHiddenCanvas.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "platform/core/CodePage.h"
#include "platform/gui/Dialogs.h"

namespace {

using platform::ToQ;
using platform::FromQ;

TB8ErrorBoxRunner& ErrorBox()
{
    static TB8ErrorBoxRunner runner;
    return runner;
}

TB8ControlerProjection* DisplayProjection()
{
    return dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0));
}

// The refusal of an unreadable text, with the form the display system
// reads: its name, and Wellington written as the program writes it there.
std::string IllegalFormatText(const TB8ControlerProjection* p)
{
    std::string text = "Illegal coordinate format.";
    const TB8ProjectionInfo* system = p ? (p->DisplaySystem ? p->DisplaySystem : GetProjectionRecord(0)) : nullptr;
    if (!system)
        return text;
    std::string form = "easting and northing in metres";
    if (system->Kind == 1)
        form = p->LatLongFormat == llftDegree      ? "latitude and longitude in decimal degrees"
               : p->LatLongFormat == llftDegreeMin ? "latitude and longitude in degrees and decimal minutes"
                                                   : "latitude and longitude in degrees, minutes and seconds";
    TPoint wellington{17489960, 54276240}, shown;
    const uint8_t code = p->CurrentProjection ? p->CurrentProjection : uint8_t(mpNZTM);
    std::string example;
    if (code == mpNZTM)
        example = p->FormatCoordinate(wellington);
    else if (const_cast<TB8ControlerProjection*>(p)->ConvertNativePoint(mpNZTM, code, shown, wellington) == 0)
        example = p->FormatCoordinate(shown);
    text += " Enter " + form;
    if (!example.empty())
        text += ", such as " + example;
    return text + ".";
}

// Calls back when a line edit loses focus or takes Enter.
class EditWatcher : public QObject {
public:
    EditWatcher(QObject* parent, std::function<void()> changed) : QObject(parent), Changed(std::move(changed)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            Changed();
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Changed();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
    std::function<void()> Changed;
};

} // namespace

void SetShapeFormsErrorBox(TB8ErrorBoxRunner runner) { ErrorBox() = std::move(runner); }

void ShowShapeFormsError(const std::string& text)
{
    if (ErrorBox())
        ErrorBox()(text);
    else
        platform::RunMessageBox(text);
}

// ------------------------------------------------------- coordinate form

TB8GuiCoordinateForm::TB8GuiCoordinateForm(QWidget* parent)
{
    Dialog = new QDialog(parent);
    Dialog->setWindowTitle("Enter New Coordinate");
    Dialog->setFixedSize(274, 110);
    LblProjectionName = new QLabel("Projection Type", Dialog);
    LblProjectionName->move(8, 5);
    EditCoordinates = new QLineEdit(Dialog);
    EditCoordinates->setGeometry(8, 22, 258, 21);
    CheckBoxAddMarker = new QCheckBox("Add Map Marker", Dialog);
    CheckBoxAddMarker->move(8, 50);
    EditMarkerText = new QLineEdit(Dialog);
    EditMarkerText->setGeometry(123, 48, 33, 21);
    ComboBoxMarkerColor = new QComboBox(Dialog);
    ComboBoxMarkerColor->setGeometry(186, 49, 80, 21);
    for (const char* c : {"Blue", "Green", "Yellow", "Orange", "Red", "Purple"}) ComboBoxMarkerColor->addItem(c);
    ComboBoxMarkerColor->setCurrentIndex(0);
    BtnOK = new QPushButton("&OK", Dialog);
    BtnOK->setGeometry(191, 78, 75, 25);
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton("&Cancel", Dialog);
    BtnCancel->setGeometry(110, 78, 75, 25);
    QObject::connect(BtnOK, &QPushButton::clicked, Dialog, [this] { AcceptClicked(); });
    QObject::connect(BtnCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
}

TB8GuiCoordinateForm::~TB8GuiCoordinateForm() { delete Dialog; }

TPoint TB8GuiCoordinateForm::GetCoordinate() const
{
    TB8ControlerProjection* p = DisplayProjection();
    TPoint native{-1, -1};
    if (!p || p->ParseCoordinate(FromQ(EditCoordinates->text()), native, true) != 3)
        return {-1, -1};
    return native;
}

void TB8GuiCoordinateForm::SetCoordinate(TPoint point)
{
    TB8ControlerProjection* p = DisplayProjection();
    EditCoordinates->setText(p ? ToQ(p->FormatCoordinate(point)) : QString());
}

int TB8GuiCoordinateForm::GetMarkerColorIndex() const { return ComboBoxMarkerColor->currentIndex(); }

void TB8GuiCoordinateForm::SetMarkerColorIndex(int index)
{
    ComboBoxMarkerColor->setCurrentIndex(std::clamp(index, 0, ComboBoxMarkerColor->count() - 1));
}

std::string TB8GuiCoordinateForm::GetMarkerText() const { return FromQ(EditMarkerText->text()); }
void TB8GuiCoordinateForm::SetMarkerText(const std::string& text) { EditMarkerText->setText(ToQ(text)); }
bool TB8GuiCoordinateForm::GetAddMarker() const { return CheckBoxAddMarker->isChecked(); }
void TB8GuiCoordinateForm::SetAddMarker(bool flag) { CheckBoxAddMarker->setChecked(flag); }
bool TB8GuiCoordinateForm::IsAddMarkerVisible() const { return !CheckBoxAddMarker->isHidden(); }

void TB8GuiCoordinateForm::FitHeight()
{
    const bool markerLine =
        !CheckBoxAddMarker->isHidden() || !EditMarkerText->isHidden() || !ComboBoxMarkerColor->isHidden();
    const int height = markerLine ? EditMarkerText->y() + EditMarkerText->height() + BtnOK->height() + 18
                                  : EditCoordinates->y() + EditMarkerText->height() + BtnOK->height() + 18;
    Dialog->setFixedSize(Dialog->width(), height);
    // The buttons keep their distance from the bottom edge.
    BtnOK->move(BtnOK->x(), height - 32);
    BtnCancel->move(BtnCancel->x(), height - 32);
}

void TB8GuiCoordinateForm::SetAddMarkerVisible(bool flag)
{
    CheckBoxAddMarker->setHidden(!flag);
    FitHeight();
}

void TB8GuiCoordinateForm::SetMarkerFieldsVisible(bool flag)
{
    EditMarkerText->setHidden(!flag);
    ComboBoxMarkerColor->setHidden(!flag);
    FitHeight();
}

void TB8GuiCoordinateForm::SetCaption(const std::string& caption) { Dialog->setWindowTitle(ToQ(caption)); }

bool TB8GuiCoordinateForm::AcceptClicked()
{
    TB8ControlerProjection* p = DisplayProjection();
    TPoint native;
    const int result = p ? p->ParseCoordinate(FromQ(EditCoordinates->text()), native, true) : 2;
    switch (result) {
    case 3: Dialog->accept(); return true;
    case 0: ShowShapeFormsError(IllegalFormatText(p)); return false;
    case 1: ShowShapeFormsError("Entered coordinates out of range."); return false;
    default: ShowShapeFormsError("Coordinate projection conversion failed."); return false;
    }
}

void TB8GuiCoordinateForm::PrepareShow()
{
    if (TB8ControlerProjection* p = DisplayProjection())
        LblProjectionName->setText(ToQ(p->GetCoordSystemName(false)));
    LblProjectionName->adjustSize();
    QLineEdit* focus = (FocusMarkerText && !EditMarkerText->isHidden()) ? EditMarkerText : EditCoordinates;
    focus->setFocus();
    focus->selectAll();
}

bool TB8GuiCoordinateForm::Execute()
{
    PrepareShow();
    return Dialog->exec() == QDialog::Accepted;
}

// ------------------------------------------------- predefined shapes form

TB8PredefinedShapesForm::TB8PredefinedShapesForm(QWidget* parent)
{
    Dialog = new QDialog(parent);
    Dialog->setWindowTitle("Select Predefined Shape");
    Dialog->setFixedSize(239, 379);
    ShapeCB = new QComboBox(Dialog);
    ShapeCB->setGeometry(4, 4, 231, 21);
    for (const char* item : {"Ellipse", "Rectangle", "Triangle", "Arrow  ", "Star", "Shield",
                             "Line (Distance/Bearing Grid North)", "Line (Distance/Bearing Magnetic North)"})
        ShapeCB->addItem(item);
    HeightLabel = new QLabel("Height (m)", Dialog);
    HeightLabel->setGeometry(4, 30, 80, 16);
    HeightEdit = new QLineEdit("100.0", Dialog);
    HeightEdit->setGeometry(90, 28, 80, 19);
    WidthLabel = new QLabel("Width (m)", Dialog);
    WidthLabel->setGeometry(4, 50, 80, 16);
    WidthEdit = new QLineEdit("100.0", Dialog);
    WidthEdit->setGeometry(90, 48, 80, 19);
    auto* label4 = new QLabel("Points", Dialog);
    label4->setGeometry(4, 70, 80, 16);
    PointCntEdit = new QLineEdit("32", Dialog);
    PointCntEdit->setGeometry(90, 68, 80, 19);
    AngleLabel = new QLabel("Angle", Dialog);
    AngleLabel->setGeometry(4, 90, 40, 16);
    AngleTB = new QSlider(Qt::Horizontal, Dialog);
    AngleTB->setGeometry(44, 88, 150, 20);
    AngleTB->setRange(0, 360);
    AngleTB->setPageStep(15);
    AngleTB->setTickInterval(15);
    AngleTB->setTickPosition(QSlider::TicksBelow);
    AngleLbl = new QLabel("0", Dialog);
    AngleLbl->setGeometry(196, 90, 38, 16);
    AngleLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* label2 = new QLabel("Preview", Dialog);
    label2->setGeometry(4, 107, 80, 12);
    PreviewPP = std::make_unique<TQPaintPanel>(Dialog);
    PreviewPP->Widget()->move(4, 120);
    PreviewPP->SetSize(231, 231);
    PreviewPP->IndentBorderStyle = ibsSunken;
    PreviewPP->ShowWheelScrollMarker = false;
    PreviewPP->UseSharedHiddenCanvas();
    if (!PreviewPP->HiddenCanvas()) {
        OwnCanvas = std::make_unique<TQHiddenCanvas>();
        PreviewPP->SetHiddenCanvas(OwnCanvas.get());
    }
    PreviewPP->OnHiddenPaint = [this](TQPaintPanel*, platform::TBitmap32& canvas) { PaintPreview(canvas); };
    Button1 = new QPushButton("&OK", Dialog);
    Button1->setGeometry(78, 353, 75, 24);
    Button1->setDefault(true);
    Button2 = new QPushButton("&Cancel", Dialog);
    Button2->setGeometry(160, 353, 75, 24);
    QObject::connect(Button1, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(Button2, &QPushButton::clicked, Dialog, &QDialog::reject);
    QObject::connect(ShapeCB, &QComboBox::currentIndexChanged, Dialog, [this](int) { ShapeChanged(); });
    QObject::connect(AngleTB, &QSlider::valueChanged, Dialog, [this](int) { UpdateShape(); });
    for (QLineEdit* e : {HeightEdit, WidthEdit, PointCntEdit})
        e->installEventFilter(new EditWatcher(e, [this] { EditsChanged(); }));
    ShapeCB->setCurrentIndex(psRectangle);
}

TB8PredefinedShapesForm::~TB8PredefinedShapesForm()
{
    PreviewPP.reset();
    delete Dialog;
}

void TB8PredefinedShapesForm::PaintPreview(platform::TBitmap32& bitmap) const
{
    platform::TCanvas& canvas = bitmap.Canvas();
    const int w = PreviewPP->Width();
    canvas.Brush.Style = platform::bsSolid;
    canvas.Brush.Color = platform::clBtnFace;
    canvas.FillRect({0, 0, w, PreviewPP->Height()});
    const std::vector<TPoint> pts = PreviewPoints(w);
    if (pts.size() < 2)
        return;
    // Filled three times in one colour each: a raised look.
    auto draw = [&](TColor color, int dx, int dy) {
        std::vector<TPoint> moved(pts);
        for (TPoint& q : moved) q = {q.X + dx, q.Y + dy};
        canvas.Pen.Style = platform::psSolid;
        canvas.Pen.Color = color;
        canvas.Brush.Color = color;
        canvas.Polygon(moved);
    };
    draw(platform::clBtnText, 1, 1);
    draw(platform::clBtnHighlight, -1, -1);
    draw(platform::clBtnShadow, 0, 0);
}

int TB8PredefinedShapesForm::Item() const { return ShapeCB->currentIndex(); }

void TB8PredefinedShapesForm::ShapeChanged()
{
    const int item = Item();
    const bool line = item == psLineGridNorth || item == psLineMagneticNorth;
    PointCntEdit->setText(ToQ(ShapeItemPointCount(item)));
    PointCntEdit->setEnabled(item == psEllipse);
    WidthLabel->setVisible(!line);
    WidthEdit->setVisible(!line);
    WidthEdit->setEnabled(item != psStar);
    if (item == psStar)
        WidthEdit->setText(HeightEdit->text());
    HeightLabel->setText(line ? "Distance (m)" : "Height (m)");
    AngleLabel->setText(line ? "Bearing" : "Angle");
    UpdateShape();
}

void TB8PredefinedShapesForm::EditsChanged()
{
    HeightEdit->setText(ToQ(CheckShapeLength(FromQ(HeightEdit->text()))));
    if (WidthEdit->isEnabled())
        WidthEdit->setText(ToQ(CheckShapeLength(FromQ(WidthEdit->text()))));
    else
        WidthEdit->setText(HeightEdit->text());
    if (PointCntEdit->isEnabled())
        PointCntEdit->setText(ToQ(CheckShapePointCount(FromQ(PointCntEdit->text()))));
    UpdateShape();
}

void TB8PredefinedShapesForm::UpdateShape()
{
    AngleLbl->setText(QString::number(AngleTB->value()));
    const double height = std::strtod(FromQ(HeightEdit->text()).c_str(), nullptr);
    const double width = std::strtod(FromQ(WidthEdit->text()).c_str(), nullptr);
    const int32_t count = static_cast<int32_t>(std::strtol(FromQ(PointCntEdit->text()).c_str(), nullptr, 10));
    const TB8ShapeOutline outline = BuildPredefinedShape(Item(), height, width, count, AngleTB->value());
    ShapePoints = outline.Points;
    ShapePointCount = static_cast<int32_t>(ShapePoints.size());
    Size = outline.Size;
    PreviewPP->Invalidate();
}

std::vector<TPoint> TB8PredefinedShapesForm::PreviewPoints(int width) const
{
    std::vector<TPoint> out;
    for (const TQDoublePoint& p : ShapePoints)
        out.push_back({static_cast<int32_t>(std::nearbyint((width - 18) * p.X + width / 2.0)),
                       static_cast<int32_t>(std::nearbyint((width - 18) * p.Y + width / 2.0))});
    return out;
}

bool TB8PredefinedShapesForm::Execute() { return Dialog->exec() == QDialog::Accepted; }

// ------------------------------------------------------------------ seams

void InstallEditingDialogs(TB8ControlerEditing& controller)
{
    auto coordinate = std::make_shared<std::unique_ptr<TB8GuiCoordinateForm>>();
    controller.CoordinateForm = [coordinate](const std::string& caption, TPoint current, TPoint& entered) {
        if (!*coordinate) {
            *coordinate = std::make_unique<TB8GuiCoordinateForm>();
            (*coordinate)->SetAddMarkerVisible(false);
            (*coordinate)->SetMarkerFieldsVisible(false);
        }
        TB8GuiCoordinateForm& form = **coordinate;
        form.SetCaption(caption);
        form.SetCoordinate(current);
        if (!form.Execute())
            return false;
        entered = form.GetCoordinate();
        return entered != TPoint{-1, -1};
    };
    auto shapes = std::make_shared<std::unique_ptr<TB8PredefinedShapesForm>>();
    controller.ShapesForm = [shapes](TB8PredefinedShape& shape) {
        if (!*shapes)
            *shapes = std::make_unique<TB8PredefinedShapesForm>();
        TB8PredefinedShapesForm& form = **shapes;
        if (!form.Execute())
            return false;
        shape.Points = form.ShapePoints;
        shape.Size = form.Size;
        shape.MagneticNorth = form.IsMagneticLine();
        return true;
    };
}
