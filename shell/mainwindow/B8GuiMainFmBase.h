#pragma once
// The product-level base of the main window: it ties the window to the main
// map's interaction (the interaction-manager class, the Shift and Ctrl
// state handed to the map while the pointer is over it, the wheel over a
// map) and takes the product's cursor manager.
#include <cstdint>

#include "display/view/B8ControlerMainMapInteractor.h"
#include "shell/mainwindow/QCAppMainForm.h"

class QKeyEvent;
class QWheelEvent;
class QWidget;

class TB8MainFormBaseClass : public TQAppMainFormClass {
public:
    bool SkipInstallCheck() const override { return true; }
};

class TB8MainFormBase : public TQCAppMainForm {
public:
    explicit TB8MainFormBase(QWidget* parent = nullptr);
    ~TB8MainFormBase() override;

    // The program's main window while one exists (the feature controllers
    // put their menus into it).
    static TB8MainFormBase* MainForm();

    const TQAppMainFormClass& FormClass() const override;
    TQCursorManager::CreateFn CursorManagerClass() override;

    // --- Hooks added here ---
    virtual TB8ControlerMainMapInteractor::TManagerClass MapInteractionManagerClass();
    // Hands a change of the Shift and Ctrl keys to the map, once per change
    // and only while the pointer is over it. Key: the platform's key code.
    virtual void MapKeyState(uint16_t key, uint8_t shift);
    virtual bool CursorOverMap() { return false; }
    // Whether the Alt key is down now (the keyboard's state, not an event's).
    virtual bool AltKeyDown();

    void DoOnCreate() override;
    void DoAppClose(TQCloseAction& action) override;

    uint8_t LastMapKeyState = 0;
    // How long a control's hint stays up, in milliseconds; 0 leaves Qt's
    // own time (about ten seconds).
    int HintHidePause = 0;

protected:
    // Key events of every child control pass here first (key preview).
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape and the other keys of the window's own key handling.
    virtual void FormKeyPress(QKeyEvent* event) {}

private:
    void KeyState(QKeyEvent* event);
    void ForwardWheel(QWidget* map, QWheelEvent* event);
    bool forwardingWheel_ = false;
};
