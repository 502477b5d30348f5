#include "shell/mainwindow/B8GuiMainFmBase.h"

#include <QApplication>
#include <QKeyEvent>

#include "display/view/B8ManagerMapInteractionBasic.h"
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
    return TQCAppMainForm::eventFilter(watched, event);
}
