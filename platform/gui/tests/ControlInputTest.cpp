// What the paint box adds for the map view: key notifications, the cursor
// table, the inverted dotted frame, screen conversions, and errors of input
// handlers kept from the event loop.
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/PaintBox32.h"

using namespace platform;

namespace {

// A paint box that records its input handlers' calls as text, so a test compares one list for both
// the order and the arguments. It paints a known picture and can draw a frame or throw on request.
class Box : public TPaintBox32 {
public:
    using TPaintBox32::TPaintBox32;
    std::vector<std::string> log;
    bool throwOnDown = false;
    // Right is not greater than Left here, so the overlay draws nothing until a test sets a real
    // frame.
    TRect frame{-1, -1, -1, -1};

protected:
    void DoPaintBuffer() override {
        // A gradient: every pixel its own colour.
        TBitmap32& b = Buffer();
        // In the 30 by 20 box of the frame test red reaches 29 * 7 = 203 and green 19 * 5 = 95.
        // Neither overflows its byte, so a pixel drawn at the wrong place shows up as a wrong
        // colour.
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, 0xFF000000u | (x * 7 << 16) | (y * 5 << 8) | 0x40);
        TPaintBox32::DoPaintBuffer();
    }
    void DoPaintGDIOverlay() override {
        if (frame.Right > frame.Left) InvertDottedFrame(frame);
    }
    void MouseDown(TMouseButton, TShiftState, int, int) override {
        if (throwOnDown) throw std::runtime_error("Cannot zoom here");
        log.push_back("down");
    }
    void KeyDown(uint16_t key, TShiftState s) override {
        log.push_back("keydown " + std::to_string(key) + " " + std::to_string(s));
    }
    void KeyUp(uint16_t key, TShiftState s) override {
        log.push_back("keyup " + std::to_string(key) + " " + std::to_string(s));
    }
};

// The fixed 32-bit format makes pixels and whole images comparable between two grabs.
QImage Grab(Box& b) { return b.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// sendEvent delivers at once and returns after the handlers ran, so the log can be read without
// running an event loop.
void SendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(type, key, mods);
    QApplication::sendEvent(w, &e);
}

} // namespace

// The state is the one after the event, with 1 for Shift and 4 for Ctrl: pressing Ctrl while Shift
// is down logs 5, and releasing Shift while Ctrl stays down logs 4. The keys are Windows virtual
// key codes: 16 Shift, 17 Ctrl, 84 the letter T.
TEST(ControlInput, KeyEventsCarryVirtualKeyAndTheNewShiftState) {
    Box box;
    box.SetSize(20, 20);
    SendKey(box.Widget(), QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    SendKey(box.Widget(), QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    SendKey(box.Widget(), QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier);
    SendKey(box.Widget(), QEvent::KeyPress, Qt::Key_T, Qt::NoModifier);
    EXPECT_EQ(box.log, (std::vector<std::string>{"keydown 16 1", "keydown 17 5", "keyup 16 4", "keydown 84 0"}));
}

// The first press throws and must arrive as one report with the exception's text; the second, sent
// to the same box, must reach the handler as usual.
TEST(ControlInput, AnErrorInAHandlerIsReportedAndTheControlKeepsRunning) {
    std::vector<std::string> reports;
    SetEventErrorHandler([&](const std::string& m) { reports.push_back(m); });
    Box box;
    box.SetSize(20, 20);
    box.throwOnDown = true;
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(box.Widget(), &down);
    box.throwOnDown = false;
    QApplication::sendEvent(box.Widget(), &down);
    // The handler refers to a local vector, so it is taken out before that vector goes away.
    SetEventErrorHandler({});
    EXPECT_EQ(reports, (std::vector<std::string>{"Cannot zoom here"}));
    EXPECT_EQ(box.log, (std::vector<std::string>{"down"}));
}

// The handler reports a second error from inside itself. If that called the handler again, it
// would recurse without end; the count must stay at 1.
TEST(ControlInput, AReportWhileOneIsShownOnlyGoesToTheLog) {
    int shown = 0;
    SetEventErrorHandler([&](const std::string&) {
        ++shown;
        ReportEventError("again"); // e.g. a paint failing under the message box
    });
    ReportEventError("first");
    SetEventErrorHandler({});
    EXPECT_EQ(shown, 1);
}

// Compares each pixel with a grab taken before the frame was set, so a dot too many fails as
// surely as a missing one.
TEST(ControlInput, DottedFrameInvertsEveryOtherPixelAndGoesAwayWithoutIt) {
    Box box;
    box.SetSize(30, 20);
    const QImage plain = Grab(box);
    box.frame = {4, 3, 15, 12};
    const QImage framed = Grab(box);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // Right and Bottom lie just outside the frame: {4, 3, 15, 12} has its edges at x 4 and
            // 14, y 3 and 11. The rows take x 4, 6 up to 14, corners included; the columns take y
            // 5, 7 and 9.
            const bool onEdge = ((y == 3 || y == 11) && x >= 4 && x <= 14 && (x - 4) % 2 == 0) ||
                                ((x == 4 || x == 14) && y > 3 && y < 11 && (y - 3) % 2 == 0);
            // The inversion also clears the alpha byte, so it is set again: 0xFF1C0F40 becomes
            // 0xFFE3F0BF.
            const QRgb want = onEdge ? (~plain.pixel(x, y) | 0xFF000000u) : plain.pixel(x, y);
            ASSERT_EQ(framed.pixel(x, y), want) << x << "," << y;
        }
    box.frame = {-1, -1, -1, -1};
    EXPECT_EQ(Grab(box), plain);
}

TEST(ControlInput, CursorNumbersComeFromTheTable) {
    TCursorImage image;
    image.Set(0, 0, TCursorImage::Black);
    image.Set(1, 0, TCursorImage::White);
    RegisterScreenCursor(901, image);
    EXPECT_TRUE(IsScreenCursorRegistered(901));
    ASSERT_NE(ScreenCursorImage(901), nullptr);
    EXPECT_EQ(ScreenCursorImage(901)->Get(1, 0), TCursorImage::White);
    Box box;
    box.SetCursor(901);
    EXPECT_EQ(box.Cursor(), 901);
    EXPECT_EQ(box.Widget()->cursor().hotSpot(), QPoint(0, 0));
    // A bitmap is present only in a cursor made from one, so this tells the registered image from
    // a standard shape.
    EXPECT_FALSE(box.Widget()->cursor().bitmap().isNull());
    box.SetCursor(902); // not registered: the arrow
    EXPECT_EQ(box.Widget()->cursor().shape(), Qt::ArrowCursor);
}

TEST(ControlInput, ScreenAndClientPointsConvertBothWays) {
    Box box;
    box.SetSize(40, 40);
    // Only the round trip is checked, because the screen position itself depends on where the
    // window system puts the window.
    const TPoint s = box.ClientToScreen({7, 9});
    EXPECT_EQ(box.ScreenToClient(s), (TPoint{7, 9}));
}
