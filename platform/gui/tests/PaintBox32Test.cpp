/*
 * Drives a paint box through its Qt widget and checks what comes out on both sides. Grabbing the
 * widget forces a paint, which refills the buffer if it is invalid and then copies it to the
 * screen; synthetic mouse and wheel events go in at the widget and come out as logged
 * notifications. A subclass records these in order and counts the buffer paints. The last test
 * covers the replaceable clock.
 */
#include "platform/gui/PaintBox32.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Clock.h"

using namespace platform;

namespace {

// Logs what reaches the notifications; fills its buffer with one colour.
class LoggingBox : public TPaintBox32 {
public:
    using TPaintBox32::TPaintBox32;
    std::vector<std::string> log;
    int bufferPaints = 0;
    TColor32 fill = 0xFF102030;
    // Both wheel handlers return this, which decides whether the Qt event ends up accepted.
    bool handleWheel = false;

protected:
    // The count tells a real repaint from a mere copy of the buffer. A changed fill shows up on
    // screen only after this has run again.
    void DoPaintBuffer() override {
        ++bufferPaints;
        Buffer().Clear(fill);
        TPaintBox32::DoPaintBuffer();
    }
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
        log.push_back("down " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(x) + "," +
                      std::to_string(y));
        TPaintBox32::MouseDown(b, s, x, y);
    }
    void MouseMove(TShiftState s, int x, int y) override {
        log.push_back("move " + std::to_string(s) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override {
        log.push_back("up " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(x) + "," +
                      std::to_string(y));
    }
    void DblClick() override { log.push_back("dblclick"); }
    void MouseLeave() override { log.push_back("leave"); }
    bool DoMouseWheelUp(TShiftState s, TPoint p) override {
        log.push_back("wheelup " + std::to_string(s) + " " + std::to_string(p.X) + "," + std::to_string(p.Y));
        return handleWheel;
    }
    bool DoMouseWheelDown(TShiftState s, TPoint p) override {
        log.push_back("wheeldown " + std::to_string(s) + " " + std::to_string(p.X) + "," + std::to_string(p.Y));
        return handleWheel;
    }
};

// The event is delivered synchronously, so the log is complete on return. The global position is
// derived from the local one to keep the two consistent.
void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods, QPoint pos) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// True when the control accepted the event.
bool SendWheel(QWidget* w, int delta, QPoint pos, QPoint global) {
    // The pixel delta stays empty and the turn is given as a vertical angle delta, where 120 is
    // one notch. Local and global positions are passed separately, so a test can tell which of
    // them is reported.
    QWheelEvent e(QPointF(pos), QPointF(global), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

} // namespace

TEST(PaintBox32, BufferFollowsSizeAndIsRepaintedOnlyWhenInvalid) {
    LoggingBox box;
    box.SetSize(40, 30);
    EXPECT_EQ(box.Buffer().Width(), 40);
    EXPECT_EQ(box.Buffer().Height(), 30);
    EXPECT_EQ(box.ClientRect(), (TRect{0, 0, 40, 30}));

    // Setting the size paints nothing yet: the first grab brings the count to 1.
    QImage shot = box.Widget()->grab().toImage();
    EXPECT_EQ(box.bufferPaints, 1);
    EXPECT_EQ(shot.pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(shot.pixel(39, 29), 0xFF102030u);

    // A valid buffer is copied again without repainting it.
    box.fill = 0xFF00FF00;
    shot = box.Widget()->grab().toImage();
    EXPECT_EQ(box.bufferPaints, 1);
    EXPECT_EQ(shot.pixel(5, 5), 0xFF102030u);

    // Invalidating only marks the buffer; the count rises with the next grab, which then shows the
    // new fill.
    box.Invalidate();
    EXPECT_FALSE(box.BufferValid());
    shot = box.Widget()->grab().toImage();
    EXPECT_EQ(box.bufferPaints, 2);
    EXPECT_EQ(shot.pixel(5, 5), 0xFF00FF00u);

    // A new size makes the buffer invalid.
    box.SetSize(50, 20);
    EXPECT_FALSE(box.BufferValid());
    shot = box.Widget()->grab().toImage();
    EXPECT_EQ(box.bufferPaints, 3);
    EXPECT_EQ(shot.width(), 50);
}

TEST(PaintBox32, CopiesColoursToTheScreenWithoutTheirAlpha) {
    LoggingBox box;
    box.fill = 0x40FF8000; // a quarter opaque
    box.SetSize(8, 8);
    box.Widget()->show();
    const QImage shot = box.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The colour bytes arrive unchanged with full alpha: 0x40FF8000 becomes 0xFFFF8000. Blending
    // by the quarter opacity would have mixed in the background.
    EXPECT_EQ(shot.pixel(3, 3), 0xFFFF8000u);
}

TEST(PaintBox32, MouseNotificationsCarryButtonShiftAndClientPosition) {
    LoggingBox box;
    box.SetSize(100, 100);
    box.Widget()->show();
    QWidget* w = box.Widget();
    SendMouse(w, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, Qt::ShiftModifier, {10, 20});
    SendMouse(w, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, Qt::ControlModifier, {11, 21});
    // On release Qt no longer lists the button among those held, so the button is still reported
    // as 1 while the shift state is 0.
    SendMouse(w, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, Qt::NoModifier, {12, 22});
    SendMouse(w, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier, {3, 4});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    // The shift state is a sum of bits: 17 is Shift 1 + right 16, 20 is Ctrl 4 + right 16, and 74
    // is Alt 2 + left 8 + double 64. A double click is logged first and then followed by an
    // ordinary press.
    const std::vector<std::string> expected = {
        "down 1 17 10,20", // Shift + right button down
        "move 20 11,21",   // Ctrl + right button held
        "up 1 0 12,22",
        "dblclick",
        "down 0 74 3,4", // Alt + left + double
        "leave",
    };
    EXPECT_EQ(box.log, expected);
}

TEST(PaintBox32, WheelInScreenCoordinatesAndUnhandledGoesToParent) {
    QWidget parent;
    parent.resize(200, 200);
    LoggingBox box(&parent);
    box.SetSize(100, 100);
    parent.show();

    // An event left unaccepted is what Qt hands on to the parent.
    EXPECT_FALSE(SendWheel(box.Widget(), 120, {5, 6}, {505, 606}));
    box.handleWheel = true;
    // Two notches in one event give two notifications, hence the two "wheeldown" entries.
    EXPECT_TRUE(SendWheel(box.Widget(), -240, {5, 6}, {505, 606}));
    // Half a notch is kept until the next half arrives.
    EXPECT_FALSE(SendWheel(box.Widget(), 60, {5, 6}, {1, 2}));
    // 60 + 60 makes 120, so the pair gives a single "wheelup", at the screen position 1,2.
    EXPECT_TRUE(SendWheel(box.Widget(), 60, {5, 6}, {1, 2}));
    const std::vector<std::string> expected = {"wheelup 0 505,606", "wheeldown 0 505,606",
                                               "wheeldown 0 505,606", "wheelup 0 1,2"};
    EXPECT_EQ(box.log, expected);
}

TEST(PaintBox32, ParentMayDeleteTheWidgetFirst) {
    auto* parent = new QWidget;
    LoggingBox box(parent);
    // Qt deletes child widgets with their parent, while the box lives on the stack and outlasts
    // its widget. It must notice the loss, or its calls and its destructor would use a dangling
    // pointer.
    delete parent;
    EXPECT_EQ(box.Widget(), nullptr);
    EXPECT_EQ(box.Width(), 0);
    box.Invalidate(); // no widget: nothing to schedule
}

TEST(Clock, ReplacementAndSystemClock) {
    const TDateTime before = Now();
    // Days since 30 December 1899: 2024 lies beyond day 45000.
    EXPECT_GT(before, 45000.0);
    SetClock([] { return 12.5; });
    EXPECT_EQ(Now(), 12.5);
    // An empty function brings the system clock back; otherwise later tests in the process would
    // go on reading 12.5.
    SetClock({});
    EXPECT_GE(Now(), before);
    // The unit is days, so 1/24 allows an hour between the two readings.
    EXPECT_LT(Now() - before, 1.0 / 24);
}
