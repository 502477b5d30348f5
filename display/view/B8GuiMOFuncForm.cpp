/*
 * Lets the user change the map objects of one collection in a modal dialog with a list, a preview
 * map and a context menu of functions. RunCommand loads the collection's block into the
 * manipulator, shows the dialog and, on OK, assigns the manipulator's block back. A chosen menu
 * item goes through ShowOptions, where an option form fills the function's values, to RunFunction,
 * which executes it and brings the list, selection and preview into step. The list and the preview
 * share the manipulator's selection bits: list row i, bit i and map object i + 1 stand for the
 * same object.
 */
#include "display/view/B8GuiMOFuncForm.h"
#include "platform/gui/QtConvert.h"

#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8RenderSurface.h"
#include "display/view/B8ControlerEditing.h"
#include "display/view/B8GuiShapeForms.h"
#include "display/view/B8ManagerMapInteractionBasic.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QValueText.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/core/CodePage.h"
#include "platform/gui/Menus.h"

QC_DEFINE_CLASS(TB8RenderElementPolyFunctions, {
    .Name = "TB8RenderElementPolyFunctions",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21261,
    .Caption = "Poly Functions Renderer",
    .ImageIndex = 81,
})

QC_DEFINE_CLASS(TB8RenderQueuePolyFunctions, {
    .Name = "TB8RenderQueuePolyFunctions",
    .Parent = &TB8RenderQueueBase::StaticClass,
    .Caption = "Poly Functions Queue",
    .ChildClasses = std::vector<TQCClassRef>{&TB8RenderElementPolyFunctions::StaticClass},
    .OtherChildClass = &TB8RenderElementPolyFunctions::StaticClass,
})

namespace {

using platform::ToQ;
using platform::FromQ;

constexpr TColor kGreen = 0x0000FF00; // red 0, green 255, blue 0
constexpr TColor kBlack = 0;

// Accepts one finite number with optional spaces around it and nothing else: " 12.5 " gives 12.5,
// while an empty text, "12x" and "inf" are refused. value may be overwritten even when the answer
// is false, so callers must test the result first.
bool ReadNumber(const std::string& text, double& value)
{
    const char* s = text.c_str();
    while (*s == ' ') ++s;
    char* end = nullptr;
    value = std::strtod(s, &end);
    if (end == s)
        return false;
    while (*end == ' ') ++end;
    return *end == '\0' && std::isfinite(value);
}

std::string OneDecimal(double v) { return FloatToStrDigits(1, ffFixed, 15, v); }

// Writes a limit in the form its value is shown in: a limit of 5 has no decimals for an integer
// option and one decimal for a real one.
std::string LimitText(const TB8MOBlockManipulatorFunctionValue& v, double limit)
{
    return v.Kind == TB8MOBlockManipulatorFunctionValue::vkInteger ? std::to_string(std::lround(limit))
                                                                    : OneDecimal(limit);
}

} // namespace

// ----------------------------------------------------------- the element

TB8RenderElementPolyFunctions::TB8RenderElementPolyFunctions(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name)
{
    QuickDraw = true;
}

// Compares addresses only, so Reset runs when the block has moved or been replaced. A change of
// its bytes in place needs a repaint request instead, which the form makes after running a
// function.
void TB8RenderElementPolyFunctions::SetBlock(const uint8_t* block)
{
    if (block == Block)
        return;
    Block = block;
    Reset();
}

// index counts from 1 like the map objects, the selection bits from 0: object 1 is bit 0. Without
// a Selection the call does nothing.
void TB8RenderElementPolyFunctions::SetSelected(int32_t index, bool flag)
{
    if (Selection)
        Selection->SetBit(index - 1, flag);
}

bool TB8RenderElementPolyFunctions::IsSelected(int32_t index) const
{
    return Selection && Selection->GetBit(index - 1);
}

// Draws the objects one at a time so that each can have its own colour, and hooks the shared
// renderer so that its points and texts are recorded in this element. The answer is true once at
// least one object was drawn; no block, an empty block or one outside the painted area gives
// false.
bool TB8RenderElementPolyFunctions::Render(TQMOPaintStruc& ps)
{
    if (!Block || GetMapObjectCount(Block) == 0)
        return false;
    TQControlerRenderVectorBase* r = TQControlerRenderVectorBase::Instance();
    r->RecordPointsHook = [this](TQControlerRenderVectorBase&, void* object, int32_t width, int32_t n,
                                 const TPoint* points, uint8_t kind, int32_t tag) {
        // Clamped before narrowing to eight bits: a width of 300 becomes 255, where a bare cast
        // would wrap to 44.
        RecordPoints(object, static_cast<uint8_t>(std::clamp(width, 0, 255)), n, points, kind, tag);
        return true;
    };
    r->RecordTextHook = [this](TQControlerRenderVectorBase&, void* object, const std::string& text,
                               const std::string& font, uint8_t style, double angle, int32_t height,
                               const TRect& rect, uint8_t kind, int32_t tag) {
        RecordText(object, text, font, style, angle, static_cast<int16_t>(std::clamp(height, -32768, 32767)), rect,
                   kind, tag);
    };
    // The hooks capture this element but sit on the one shared renderer. Its destructor takes them
    // off on each way out, exceptions included; left in place, they would record later drawing
    // into this element.
    struct Release {
        TQControlerRenderVectorBase* r;
        ~Release()
        {
            r->SetCurrentObject(nullptr);
            r->RecordPointsHook = nullptr;
            r->RecordTextHook = nullptr;
        }
    } release{r};
    r->BeginPaint(ps);
    r->SetCurrentObject(nullptr);
    bool drawn = false;
    try {
        if (WorldRectsIntersect(GetMapDataBlockBounds(Block), ps.WorldRect)) {
            r->FillStyle = 0;
            r->LineWidth = 1;
            r->LineStyle = 0;
            r->Opacity = 200;
            r->AntiAlias = true;
            r->SetTextColor(kBlack);
            r->FillTexture = nullptr;
            r->SetFontName("Arial");
            r->SetFontSize(10);
            const size_t size = GetMapDataBlockSize(Block);
            for (int32_t i = 1; i <= GetMapObjectCount(Block); ++i) {
                const TColor c = IsSelected(i) ? kGreen : kBlack;
                r->LineColor = c;
                r->FillColor = c;
                // The draw call must stay left of the ||. With drawn first, the short circuit
                // would skip the objects that follow the first one drawn.
                drawn = r->DrawMapObjects(Block, size, 0, i) || drawn;
            }
        }
    } catch (const std::exception&) {
        // A preview that cannot be drawn stays blank.
    }
    // After an exception this still tells whether an earlier object was drawn, since drawn is
    // updated object by object.
    return drawn;
}

// Packs the arguments into one event for the browsing model. handled travels both ways: the
// caller's value goes in and the model's answer comes out. Without a Model it is left as it was.
void TB8MapInteractorPolyFunctions::HandleMouseEvent(platform::TControl* sender, uint8_t kind, uint8_t button,
                                                     uint8_t shift, int32_t x, int32_t y, bool& handled)
{
    if (!Model)
        return;
    TQMapEvent e;
    e.Sender = sender;
    e.Kind = kind;
    e.Button = button;
    e.Shift = shift;
    e.X = x;
    e.Y = y;
    e.Handled = handled;
    Model->HandleEvent(e, 0);
    handled = e.Handled;
}

// The Model pointer is copied at this moment, so the mapper's Model must be set before the
// interactor is made; a later change would not reach it.
std::shared_ptr<TQInterfacedObject> TB8MapperPolyFunctions::NewMapInteractor()
{
    auto interactor = std::make_shared<TB8MapInteractorPolyFunctions>();
    interactor->Map = this;
    interactor->Model = Model;
    return interactor;
}

// ------------------------------------------------------ option dialog

TMOFunctionOptionForm::TMOFunctionOptionForm(TB8MOBlockManipulatorFunction& function, QWidget* parent)
    : Function(&function)
{
    // The controls are placed by hand, one row per option: a check box with its label to the
    // right, or a label with a 60 pixel edit field after it. Each control is stored in its value's
    // Control, which is how ShowValues and Validate find it again.
    Dialog = new QDialog(parent);
    Dialog->setWindowTitle(ToQ(function.Caption + " Options"));
    int top = 7;
    int widest = QFontMetrics(Dialog->font()).horizontalAdvance(Dialog->windowTitle()) + 50;
    for (int32_t i = 0; i < function.ValueCount(); ++i) {
        TB8MOBlockManipulatorFunctionValue& v = *function.GetValue(i);
        auto* label = new QLabel(ToQ(v.Caption), Dialog);
        label->adjustSize();
        int right, bottom;
        if (v.Kind == TB8MOBlockManipulatorFunctionValue::vkBoolean) {
            auto* check = new QCheckBox(Dialog);
            const int side = check->sizeHint().height();
            check->setGeometry(7, top, side, side);
            label->move(7 + side + 7, top + (side - label->height()) / 2);
            v.Control = check;
            right = label->x() + label->width();
            bottom = std::max(top + side, label->y() + label->height());
        } else {
            auto* edit = new QLineEdit(Dialog);
            const int h = edit->sizeHint().height();
            label->move(7, top + (h - label->height()) / 2);
            edit->setGeometry(7 + label->width() + 7, top, 60, h);
            v.Control = edit;
            right = edit->x() + edit->width();
            bottom = std::max(top + h, label->y() + label->height());
        }
        // The widest row decides the dialog's width, with 250 as the minimum; the window title
        // plus 50 pixels for the frame's buttons counts as a row too.
        widest = std::max(widest, right + 7);
        top = bottom + 8;
    }
    const int width = std::max(250, widest);
    OkButton = new QPushButton("&OK", Dialog);
    CancelButton = new QPushButton("&Cancel", Dialog);
    ApplyButton = new QPushButton("&Apply", Dialog);
    // Takes back the 8 pixel gap after the last row and leaves 3 instead. The buttons are then set
    // from the right edge leftwards: at a width of 250, OK starts at 168, Cancel at 86 and Apply
    // at 4.
    const int bw = 75, bh = 25, buttonsTop = top - 8 + 3;
    OkButton->setGeometry(width - 7 - bw, buttonsTop, bw, bh);
    CancelButton->setGeometry(OkButton->x() - 7 - bw, buttonsTop, bw, bh);
    ApplyButton->setGeometry(CancelButton->x() - 7 - bw, buttonsTop, bw, bh);
    OkButton->setDefault(true);
    ApplyButton->setVisible(function.ShowApply);
    Dialog->setFixedSize(width, buttonsTop + bh + 7);
    QObject::connect(OkButton, &QPushButton::clicked, Dialog, [this] { OkClicked(); });
    QObject::connect(CancelButton, &QPushButton::clicked, Dialog, &QDialog::reject);
    QObject::connect(ApplyButton, &QPushButton::clicked, Dialog, [this] { ApplyClicked(); });
    ShowValues();
}

TMOFunctionOptionForm::~TMOFunctionOptionForm()
{
    // The values belong to the function, which can outlive this form, so their Control pointers
    // are cleared before the dialog deletes the controls they point to.
    for (int32_t i = 0; Function && i < Function->ValueCount(); ++i) Function->GetValue(i)->Control = nullptr;
    delete Dialog;
}

// Chooses by the control's actual type: a check box takes BoolValue, an edit field IntValue or,
// for a real option, RealValue rounded to one decimal. A value without a control is passed over.
void TMOFunctionOptionForm::ShowValues()
{
    for (int32_t i = 0; i < Function->ValueCount(); ++i) {
        TB8MOBlockManipulatorFunctionValue& v = *Function->GetValue(i);
        if (auto* check = dynamic_cast<QCheckBox*>(static_cast<QObject*>(v.Control)))
            check->setChecked(v.BoolValue);
        else if (auto* edit = dynamic_cast<QLineEdit*>(static_cast<QObject*>(v.Control)))
            edit->setText(ToQ(v.Kind == TB8MOBlockManipulatorFunctionValue::vkInteger ? std::to_string(v.IntValue)
                                                                                       : OneDecimal(v.RealValue)));
    }
}

// Works through the options in order and stores each as soon as it passes, so when a later one
// fails, the earlier ones already hold their new values. An empty text means that no option
// failed.
std::string TMOFunctionOptionForm::Validate()
{
    for (int32_t i = 0; i < Function->ValueCount(); ++i) {
        TB8MOBlockManipulatorFunctionValue& v = *Function->GetValue(i);
        if (!v.Control)
            continue;
        if (v.Kind == TB8MOBlockManipulatorFunctionValue::vkBoolean) {
            if (auto* check = dynamic_cast<QCheckBox*>(static_cast<QObject*>(v.Control)))
                v.BoolValue = check->isChecked();
            continue;
        }
        auto* edit = dynamic_cast<QLineEdit*>(static_cast<QObject*>(v.Control));
        double number;
        if (!edit || !ReadNumber(FromQ(edit->text()), number))
            return "Illegal option value (" + v.Caption + ")";
        // A limit of -1 means that there is none. The number is compared as typed, before
        // rounding: with a minimum of 1, an entry of 0.6 is refused although it would round to 1.
        if (v.MinValue != -1.0 && v.MinValue > number)
            return "Minimum option value = " + LimitText(v, v.MinValue) + " (" + v.Caption + ")";
        if (v.MaxValue != -1.0 && v.MaxValue < number)
            return "Maximum option value = " + LimitText(v, v.MaxValue) + " (" + v.Caption + ")";
        // Integer options round to the nearest whole number, halves away from zero: 2.5 is stored
        // as 3.
        if (v.Kind == TB8MOBlockManipulatorFunctionValue::vkInteger)
            v.IntValue = static_cast<int32_t>(std::lround(number));
        else
            v.RealValue = number;
    }
    return {};
}

void TMOFunctionOptionForm::ApplyClicked()
{
    const std::string error = Validate();
    if (!error.empty()) {
        ShowShapeFormsError(error);
        return;
    }
    // Runs the function while the dialog stays open, so it can run several times in one opening; a
    // later OK runs it once more through RunMenuItem.
    if (OnApply)
        OnApply();
}

void TMOFunctionOptionForm::OkClicked()
{
    const std::string error = Validate();
    if (!error.empty()) {
        ShowShapeFormsError(error);
        return;
    }
    Dialog->accept();
}

// ------------------------------------------------------------- dialog

std::function<bool(TMOFunctionOptionForm&)>& TB8GuiMOFuncForm::OptionDialogRunner()
{
    // Empty until someone assigns it, and one for the whole program. While it is set, ShowOptions
    // calls it in place of the modal dialog.
    static std::function<bool(TMOFunctionOptionForm&)> runner;
    return runner;
}

TB8GuiMOFuncForm::TB8GuiMOFuncForm(QWidget* parent)
{
    // Must exist before the rest: the Select All function is added to it, and BuildPreview takes
    // its block and the address of its selection.
    Manipulator = std::make_unique<TB8MOBlockManipulator>();
    Dialog = new QDialog(parent, Qt::Tool);
    Dialog->setWindowTitle("Shape Functions");
    Dialog->resize(629, 557);
    Dialog->setMinimumSize(400, 350);
    ListboxMOObjects = new QListWidget(Dialog);
    ListboxMOObjects->setGeometry(8, 8, 161, 510);
    ListboxMOObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListboxMOObjects->setContextMenuPolicy(Qt::CustomContextMenu);
    PanelMap = new QFrame(Dialog);
    PanelMap->setGeometry(175, 8, 446, 510);
    PanelMap->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // BuildPreview adds the map widget to this layout, so it has to be there before that call.
    auto* layout = new QVBoxLayout(PanelMap);
    layout->setContentsMargins(1, 1, 1, 1);
    ButtonOK = new QPushButton("&OK", Dialog);
    ButtonOK->setGeometry(465, 525, 75, 25);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton("&Cancel", Dialog);
    ButtonCancel->setGeometry(546, 525, 75, 25);
    QObject::connect(ButtonOK, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(ButtonCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    QObject::connect(ListboxMOObjects, &QListWidget::itemSelectionChanged, Dialog, [this] { ListClicked(); });
    QObject::connect(ListboxMOObjects, &QListWidget::itemDoubleClicked, Dialog, [this] { ZoomToSelection(); });
    QObject::connect(ListboxMOObjects, &QListWidget::itemActivated, Dialog, [this] { ZoomToSelection(); });
    // The menu is brought up to date before it pops up, so its enabled items match the current
    // selection. The signal's position is relative to the list and must be turned into screen
    // coordinates.
    QObject::connect(ListboxMOObjects, &QWidget::customContextMenuRequested, Dialog, [this](const QPoint& at) {
        PrepareMenu();
        const QPoint g = ListboxMOObjects->mapToGlobal(at);
        PopupMenuListbox->Popup(g.x(), g.y());
    });
    // "Select  All" (Ctrl+A) as the last function.
    ActionSelectAll = std::make_unique<platform::TAction>();
    ActionSelectAll->Caption = "Select  All";
    ActionSelectAll->OnExecute = [this](platform::TAction*) { SelectAll(); };
    auto* shortcut = new QShortcut(QKeySequence("Ctrl+A"), Dialog);
    QObject::connect(shortcut, &QShortcut::activated, Dialog, [this] { SelectAll(); });
    // Added after the functions the manipulator already has, so it comes last in the menu. It
    // holds only a plain pointer to the action, which this form owns and must keep as long as the
    // function.
    auto selectAll = std::make_unique<TB8MOBlockManipulatorFunction>();
    selectAll->Caption = "Select  All";
    selectAll->SeparatorBefore = true;
    selectAll->Action = ActionSelectAll.get();
    Manipulator->AddFunction(std::move(selectAll));
    PopupMenuListbox = std::make_unique<platform::TPopupMenu>();
    // The preview element keeps a plain pointer to the block. When the manipulator's block changes
    // its address, the element must get the new one before the next drawing, or it would read the
    // old memory.
    Manipulator->OnBlockMoved = [this](TB8MOBlockManipulator& m) {
        if (PreviewElement)
            PreviewElement->SetBlock(m.GetBlock());
    };
    BuildPreview();
}

TB8GuiMOFuncForm::~TB8GuiMOFuncForm()
{
    ReleasePreview();
    // The option dialogs are children of Dialog, but each form deletes its own. They must go
    // before Dialog, which would otherwise delete them first and leave the forms to delete them a
    // second time.
    OptionForms.clear();
    PopupMenuListbox.reset();
    delete Dialog;
}

// Connects the chain that draws the preview: the element reads the manipulator's block and
// selection, the queue holds the element, the surface renders the queue and the mapper shows the
// surface.
void TB8GuiMOFuncForm::BuildPreview()
{
    PreviewQueue = NewItem<TB8RenderQueuePolyFunctions>(nullptr, -1, TB8RenderQueuePolyFunctions::StaticClass().GetClassCaption());
    PreviewQueue->SetBackgroundColor(0xFFFFFF);
    PreviewQueue->SetSuspended(false);
    PreviewElement = static_cast<TB8RenderElementPolyFunctions*>(
        PreviewQueue->AddChildOfClass(&TB8RenderElementPolyFunctions::StaticClass()));
    if (PreviewElement) {
        // Shared by address, not copied, so a changed bit shows at the next repaint without any
        // further call.
        PreviewElement->Selection = &Manipulator->Selection;
        PreviewElement->SetBlock(Manipulator->GetBlock());
    }
    PreviewSurface = std::make_unique<TQRenderSurface>();
    PreviewSurface->Queue = PreviewQueue.get();
    BrowseModel = std::make_unique<TB8ManagerMapInteractionBasic>();
    PreviewMap = std::make_unique<TB8MapperPolyFunctions>(PanelMap);
    // Set before the renderer is attached, because NewMapInteractor hands this pointer on to the
    // interactor it makes.
    PreviewMap->Model = BrowseModel.get();
    PanelMap->layout()->addWidget(PreviewMap->Widget());
    PreviewMap->AttachRenderer(PreviewSurface.get(), nullptr);
}

// Takes the chain down from the user to the used: mapper, surface, queue, model, so that none of
// them is left pointing at a freed one. The element pointer is cleared, not deleted, as the queue
// made the element. A second call finds null pointers and does nothing, which matters because
// UnregisterProcs and the destructor both come here.
void TB8GuiMOFuncForm::ReleasePreview()
{
    if (PreviewMap)
        PreviewMap->DetachRenderer();
    PreviewMap.reset();
    PreviewSurface.reset();
    PreviewElement = nullptr;
    PreviewQueue.reset();
    BrowseModel.reset();
}

void TB8GuiMOFuncForm::RepaintPreview()
{
    if (PreviewMap)
        PreviewMap->RequestRender();
}

// Starts a fresh session on a collection; null leaves the dialog without a block. The old
// selection is dropped because its bits referred to the previous objects. The view moves only when
// the objects have bounds, so an empty collection keeps the last view.
void TB8GuiMOFuncForm::SetCollection(TQCBaseMO* collection)
{
    Collection = collection;
    Manipulator->SetBlock(collection ? collection->GetBlock() : nullptr);
    Manipulator->Selection.SetAll(false, 0);
    // If the manipulator has already reported the new address through OnBlockMoved, this call
    // finds the same pointer and returns at once.
    if (PreviewElement)
        PreviewElement->SetBlock(Manipulator->GetBlock());
    const TRect bounds = Manipulator->GetBounds(false);
    if (PreviewMap && bounds != kEmptyRect)
        PreviewMap->SetViewRect(bounds, true, true);
    RebuildList(true);
}

std::string TB8GuiMOFuncForm::ObjectLine(const uint8_t* block, int32_t index)
{
    std::string line = std::to_string(index) + ". ";
    // The top bit is masked off, so only the lower seven bits choose the text.
    const uint8_t kind = GetMapObjectKind(block, index) & 0x7F;
    // The stored length may be negative, so its absolute value counts, at 8 bytes per point: -40
    // gives 5 points. Widening to 64 bits first keeps the negation from overflowing at the
    // smallest 32-bit value.
    const int32_t points = static_cast<int32_t>(std::llabs(int64_t(GetMapObjectDataLength(GetMapObjectEntry(block, index)))) / 8);
    switch (kind) {
    case mokPolygon: return line + "Shape: " + std::to_string(points) + " point(s)";
    case mokPolyline: return line + "Line: " + std::to_string(points) + " point(s)";
    case mokPolypoint: return line + "Points: " + std::to_string(points) + " point(s)";
    case mokTextPoint:
        return line + (GetMapObjectIconNumber(GetMapObjectEntry(block, index)) != 0 ? "Icon: " : "Fixed Text: ") +
               "\"" + GetMapObjectText(block, index) + "\"";
    case mokStretchedText: return line + "Sizeable Text: \"" + GetMapObjectText(block, index) + "\"";
    default: return line + GetMapObjectKindName(kind);
    }
}

void TB8GuiMOFuncForm::RebuildList(bool clear)
{
    const uint8_t* block = Manipulator->GetBlock();
    const int32_t count = Manipulator->ObjectCount();
    {
        // Holds back the selection signals while lines come and go, so that ListClicked runs once
        // at the end on the complete list instead of on half-built states.
        const QSignalBlocker blocker(ListboxMOObjects);
        ListboxMOObjects->setUpdatesEnabled(false);
        if (clear || count == 0)
            ListboxMOObjects->clear();
        for (int32_t i = ListboxMOObjects->count() + 1; i <= count; ++i)
            ListboxMOObjects->addItem(ToQ(ObjectLine(block, i)));
        while (ListboxMOObjects->count() > count) delete ListboxMOObjects->takeItem(ListboxMOObjects->count() - 1);
        ListboxMOObjects->setUpdatesEnabled(true);
    }
    ListClicked();
}

// Makes the list the master: all bits are dropped and set again from the selected rows. Code that
// changes the bits itself must therefore update the rows with signals blocked, as SelectAll and
// RunFunction do.
void TB8GuiMOFuncForm::ListClicked()
{
    // Bits beyond the list (objects deleted) go too, so that a later object
    // never shows as selected by a stale bit.
    Manipulator->Selection.SetAll(false, 0);
    for (int i = 0; i < ListboxMOObjects->count(); ++i)
        if (ListboxMOObjects->item(i)->isSelected())
            Manipulator->Selection.SetBit(i, true);
    RepaintPreview();
}

void TB8GuiMOFuncForm::ZoomToSelection()
{
    const TRect r = Manipulator->GetBounds(true);
    if (r == kEmptyRect || !PreviewMap)
        return;
    // Adds a margin of a quarter of the size: a selection 400 wide and 200 high passes 100 and 50.
    // Below 4 units the margin comes out as 0.
    const int32_t dx = WorldRectWidth(r) / 4, dy = WorldRectHeight(r) / 4;
    PreviewMap->SetViewRect(InflateWorldRectXY(r, dx, dy), true, true);
}

void TB8GuiMOFuncForm::SelectAll()
{
    for (int32_t i = 0; i < Manipulator->ObjectCount(); ++i) Manipulator->Selection.SetBit(i, true);
    {
        // The bits are already set. Without the blocker, the list's signal would send ListClicked
        // through the whole selection again.
        const QSignalBlocker blocker(ListboxMOObjects);
        ListboxMOObjects->selectAll();
    }
    RepaintPreview();
}

void TB8GuiMOFuncForm::PrepareMenu()
{
    // The items are built once, at the first opening, so a function added later gets none. Only
    // the enabling below is renewed each time.
    if (!MenuBuilt) {
        for (int32_t i = 0; i < Manipulator->FunctionCount(); ++i) {
            TB8MOBlockManipulatorFunction& f = *Manipulator->GetFunction(i);
            platform::TMenuComponent* parent = PopupMenuListbox.get();
            // A group is a path of submenu captions separated by '|'; a function without one goes
            // straight into the popup menu.
            if (!f.Group.empty())
                parent = platform::FindMenuItem(PopupMenuListbox.get(), f.Group, '|');
            if (f.SeparatorBefore)
                platform::AddMenuItem(parent, -1, nullptr, "-", {}, 0, false, 0);
            platform::TMenuItem* item;
            if (f.Action) {
                // The tag is the function's index plus 1000, so function 3 gets 1003; RunMenuItem
                // subtracts the 1000 again. The functions must keep their order once the menu is
                // built.
                item = platform::AddMenuItem(parent, -1, static_cast<platform::TAction*>(f.Action), "", {}, 1000 + i,
                                             false, 0);
            } else {
                std::string caption = f.Caption;
                // A function with options gets "..." after its caption unless it already ends that
                // way.
                if (f.ValueCount() > 0 && !(caption.size() >= 3 && caption.compare(caption.size() - 3, 3, "...") == 0))
                    caption += "...";
                item = platform::AddMenuItem(
                    parent, -1, nullptr, caption, [this](platform::TMenuItem* sender) { RunMenuItem(sender->Tag); },
                    1000 + i, false, 0);
            }
            f.MenuItem = item;
        }
        MenuBuilt = true;
    }
    // Not initialised here, so CountByKind must fill all twelve entries before they are summed.
    int32_t counts[12];
    Manipulator->CountByKind(counts, true);
    int32_t total = 0;
    for (int32_t c : counts) total += c;
    for (int32_t i = 0; i < Manipulator->FunctionCount(); ++i) {
        TB8MOBlockManipulatorFunction& f = *Manipulator->GetFunction(i);
        if (auto* item = static_cast<platform::TMenuItem*>(f.MenuItem))
            item->SetEnabled(f.IsEnabledFor(total, counts[mokPolygon], counts[mokPolyline]));
    }
}

// True means that the function may run: either it has no options, or its dialog closed with OK and
// the values are valid. The form is built at the first use and kept for the next; OptionForms owns
// it and f.OptionForm only points to it.
bool TB8GuiMOFuncForm::ShowOptions(TB8MOBlockManipulatorFunction& f)
{
    if (f.ValueCount() == 0 && !f.OptionForm)
        return true;
    auto* form = static_cast<TMOFunctionOptionForm*>(f.OptionForm);
    if (!form) {
        OptionForms.push_back(std::make_unique<TMOFunctionOptionForm>(f, Dialog));
        form = OptionForms.back().get();
        f.OptionForm = form;
        // Captures f by reference, so the function must stay at its address as long as the form
        // can call back.
        form->OnApply = [this, &f] { RunFunction(f); };
    }
    form->ApplyButton->setVisible(f.ShowApply);
    bool ok;
    if (OptionDialogRunner())
        ok = OptionDialogRunner()(*form);
    else
        ok = form->Dialog->exec() == QDialog::Accepted;
    // Reads the controls again after the dialog has closed, because a runner may answer true
    // without going through OkClicked, which would leave the values unread.
    return ok && form->Validate().empty();
}

// OnBefore comes first, then the options, then the run. A refused dialog and an exception from any
// of the three both end in OnCancel and a repaint, with the error shown last. A run that finishes
// without an exception returns directly and never reaches OnCancel.
bool TB8GuiMOFuncForm::RunMenuItem(int32_t tag)
{
    TB8MOBlockManipulatorFunction* f = Manipulator->GetFunction(tag - 1000);
    if (!f)
        return false;
    if (f->Action) {
        static_cast<platform::TAction*>(f->Action)->Execute();
        return true;
    }
    std::string error;
    try {
        if (f->OnBefore)
            f->OnBefore(*f);
        if (ShowOptions(*f))
            return RunFunction(*f);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (f->OnCancel)
        f->OnCancel(*f);
    RepaintPreview();
    if (!error.empty())
        ShowShapeFormsError(error);
    return false;
}

// The result flags decide what is refreshed. After added, deleted or changed objects the list is
// rebuilt and the selection bits follow its rows. Only when the selection alone changed do the
// rows follow the bits. No flags at all gives false.
bool TB8GuiMOFuncForm::RunFunction(TB8MOBlockManipulatorFunction& f)
{
    Manipulator->Execute(f);
    using F = TB8MOBlockManipulatorFunction;
    if (f.ResultFlags & (F::rfAdded | F::rfDeleted | F::rfChanged)) {
        RebuildList((f.ResultFlags & F::rfDeleted) != 0);
    } else if (f.ResultFlags & F::rfSelectionChanged) {
        const QSignalBlocker blocker(ListboxMOObjects);
        for (int i = 0; i < ListboxMOObjects->count(); ++i)
            ListboxMOObjects->item(i)->setSelected(Manipulator->Selection.GetBit(i));
        RepaintPreview();
    }
    return f.ResultFlags != 0;
}

bool TB8GuiMOFuncForm::Execute() { return Dialog->exec() == QDialog::Accepted; }

// ---------------------------------------------------------- controller

namespace {
TB8ControlerMOFunctions* gFunctions = nullptr;
}

// Request 0 only looks and may answer null, 1 creates the instance when needed, and 2 forgets it
// without deleting it. Other numbers raise an error.
TB8ControlerMOFunctions* TB8ControlerMOFunctions::AccessInstance(int request)
{
    switch (request) {
    case 0: return gFunctions;
    case 1:
        if (!gFunctions)
            gFunctions = new TB8ControlerMOFunctions();
        return gFunctions;
    case 2: gFunctions = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

// The destructor clears gFunctions itself, so a later request 1 creates a new instance. With no
// instance the delete does nothing.
void TB8ControlerMOFunctions::ReleaseInstance() { delete gFunctions; }

TB8ControlerMOFunctions::~TB8ControlerMOFunctions()
{
    Dialog.reset();
    if (gFunctions == this)
        gFunctions = nullptr;
}

TB8ControlerMOFunctions::TRegisterCommand& TB8ControlerMOFunctions::CommandRegistry()
{
    static TRegisterCommand registry;
    return registry;
}

// Does nothing while the registry is empty, so the shell must set it first. The handler captures
// this object and has to be removed with UnregisterProcs before the object goes.
void TB8ControlerMOFunctions::RegisterProcs()
{
    if (CommandRegistry())
        CommandRegistry()(this, "Shape Functions...", 1, [this](TQC* item) { RunCommand(item); });
}

void TB8ControlerMOFunctions::UnregisterProcs()
{
    // Frees the preview's map and surface here already, although the dialog object itself stays
    // until the destructor.
    if (Dialog)
        Dialog->ReleasePreview();
    if (CommandRegistry())
        CommandRegistry()(this, "", 1, nullptr);
}

bool TB8ControlerMOFunctions::RunCommand(TQC* item)
{
    // A null item fails this cast just like an item of another class.
    auto* collection = dynamic_cast<TB8UserQMO*>(item);
    if (!collection)
        return false;
    // Pending edits of this collection go in first: the dialog works on the
    // data as the user sees it, and the restart after OK must find nothing
    // left to write over the result.
    TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0);
    if (editing && editing->Target == collection)
        editing->CommitEdit();
    if (!Dialog)
        Dialog = std::make_unique<TB8GuiMOFuncForm>();
    // The dialog is kept between commands, so each run must load its collection anew.
    Dialog->SetCollection(collection);
    const bool ok = ShowDialog ? ShowDialog(*Dialog) : Dialog->Execute();
    if (!ok)
        return false;
    // Reached only after OK. On Cancel the collection is not assigned, but pending edits committed
    // above remain in it.
    collection->AssignMapData(Dialog->Manipulator->GetBlock(), true);
    if (editing)
        editing->RestartEdit();
    return true;
}
