#include "shell/mainwindow/B8GuiMainFmBase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include "display/view/B8ManagerMapInteractionBasic.h"
#include "display/view/QMOBaseMapper.h"
#include "platform/gui/PaintBox32.h"
#include "shell/gui/B8ControlerGUI.h"
#include "shell/mainwindow/B8CursorManager.h"

namespace {
TB8MainFormBase* gMainForm = nullptr;
}

TB8MainFormBase* TB8MainFormBase::MainForm() { return gMainForm; }

TB8MainFormBase::TB8MainFormBase(QWidget* parent) : TQCAppMainForm(parent) {
    if (!gMainForm) gMainForm = this;
}

TB8MainFormBase::~TB8MainFormBase() {
    if (qApp) qApp->removeEventFilter(this);
    if (gMainForm == this) gMainForm = nullptr;
}

const TQAppMainFormClass& TB8MainFormBase::FormClass() const {
    static const TB8MainFormBaseClass cls;
    return cls;
}

TQCursorManager::CreateFn TB8MainFormBase::CursorManagerClass() { return &TB8CursorManager::New; }

TB8ControlerMainMapInteractor::TManagerClass TB8MainFormBase::MapInteractionManagerClass() {
    return [] { return std::unique_ptr<TB8ManagerMapInteractionBase>(new TB8ManagerMapInteractionBasic()); };
}

void TB8MainFormBase::DoOnCreate() {
    TB8ControlerMainMapInteractor::Instance()->SetManagerClass(MapInteractionManagerClass());
    TQCAppMainForm::DoOnCreate();
    // Key preview: the window sees the keys of its controls first.
    if (qApp) qApp->installEventFilter(this);
    LastMapKeyState = 0;
}

void TB8MainFormBase::DoAppClose(TQCloseAction& action) {
    if (TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::AccessInstance(0))
        holder->Deactivate();
    if (TB8ControlerGUIBase* gui = TB8ControlerGUIBase::AccessInstance(0)) gui->Detach();
    TQCAppMainForm::DoAppClose(action);
}

void TB8MainFormBase::MapKeyState(uint16_t key, uint8_t shift) {
    if (key != 16 && key != 17) return; // only the Shift and Ctrl keys themselves
    const uint8_t state = shift & (platform::ssShift | platform::ssCtrl);
    if (state == LastMapKeyState || !CursorOverMap()) return;
    LastMapKeyState = state;
    TB8ControlerMainMapInteractor::Instance()->HandleKeyState(shift);
}

void TB8MainFormBase::KeyState(QKeyEvent* event) {
    uint16_t key = 0;
    if (event->key() == Qt::Key_Shift) key = 16;
    else if (event->key() == Qt::Key_Control) key = 17;
    else return;
    // The state after the event: the pressed key counts, the released not
    // (windowing systems differ in what the event's own modifiers say).
    const Qt::KeyboardModifiers m = event->modifiers();
    uint8_t shift = 0;
    if (m & Qt::ShiftModifier) shift |= platform::ssShift;
    if (m & Qt::ControlModifier) shift |= platform::ssCtrl;
    if (m & Qt::AltModifier) shift |= platform::ssAlt;
    const uint8_t bit = key == 16 ? platform::ssShift : platform::ssCtrl;
    if (event->type() == QEvent::KeyPress)
        shift |= bit;
    else
        shift &= static_cast<uint8_t>(~bit);
    MapKeyState(key, shift);
}

bool TB8MainFormBase::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Keys of this window and its controls only; the filter sees an event
        // again on its way to the parents, which changes nothing here.
        if (widget && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) KeyState(key);
            if (event->type() == QEvent::KeyPress) FormKeyPress(key);
        }
    }
    if (event->type() == QEvent::Wheel && !forwardingWheel_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this &&
            dynamic_cast<TQMOBaseMapper*>(platform::TPaintBox32::FromWidget(widget))) {
            ForwardWheel(widget, static_cast<QWheelEvent*>(event));
            return true; // the map had it, whether it used it or not
        }
    }
    if (event->type() == QEvent::ToolTip && HintHidePause > 0) {
        // Set before the control shows its hint, for controls that chose no time of their own.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && widget->toolTipDuration() < 0)
            widget->setToolTipDuration(HintHidePause);
    }
    return TQCAppMainForm::eventFilter(watched, event);
}

bool TB8MainFormBase::AltKeyDown() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

// The wheel goes to the map under the pointer with its keys rebuilt: Shift,
// Ctrl and the buttons as the event says, Alt as the keyboard is now. With
// Alt held the X11 platform turns the wheel sideways; the map zooms on the
// vertical turn, so it is turned back.
void TB8MainFormBase::ForwardWheel(QWidget* map, QWheelEvent* event) {
    const Qt::KeyboardModifiers given = event->modifiers();
    Qt::KeyboardModifiers keys = given & (Qt::ShiftModifier | Qt::ControlModifier);
    if (AltKeyDown()) keys |= Qt::AltModifier;
    QPoint angle = event->angleDelta(), pixels = event->pixelDelta();
    if ((given & Qt::AltModifier) && angle.y() == 0 && angle.x() != 0) {
        angle = angle.transposed();
        pixels = pixels.transposed();
    }
    QWheelEvent forwarded(event->position(), event->globalPosition(), pixels, angle, event->buttons(), keys,
                          event->phase(), event->inverted(), event->source());
    forwardingWheel_ = true;
    QApplication::sendEvent(map, &forwarded);
    forwardingWheel_ = false;
}
