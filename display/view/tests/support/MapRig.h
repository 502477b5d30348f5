#pragma once
// An offscreen main map for the tests: a TB8Mapper of 400 x 300 pixels over
// the world rectangle (0, 30000) - (40000, 0) (scale 0.01 pixel per
// decimetre), bound to a counting surface, its manager of the given class,
// fake clock and fake timers, the bus log, and the events a person makes,
// sent as the window system sends them.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "display/render/QRenderSurface.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerRuler.h"
#include "display/view/B8GuiMapper.h"
#include "display/view/tests/support/BusLog.h"
#include "display/view/tests/support/FakeClock.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Timer.h"

class CountingSurface : public TQRenderSurfaceBase {
public:
    int renders = 0;
    void Render(TQMOPaintStruc& ps, bool clear) override {
        ++renders;
        // A picture whose every pixel differs from its neighbours.
        platform::TBitmap32& b = *ps.TargetBitmap;
        // Red steps by 3 per column and green by 5 per row, modulo 256: pixel (1,0) is 0xFF030055
        // and (0,1) is 0xFF000555. The pattern repeats every 256 pixels, so a shift of exactly
        // that much would not show.
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                b.SetPixel(x, y, 0xFF000000u | uint32_t((x * 3) & 255) << 16 | uint32_t((y * 5) & 255) << 8 | 0x55);
    }
};

// Top is greater than Bottom because world y grows upwards while pixel y grows downwards. 40000
// units at 0.01 give the 400 pixels of width, 30000 the 300 of height.
constexpr TRect kRigView{0, 30000, 40000, 0};

template <class Manager>
struct MapRig {
    FakeClock clock;
    platform::TFakeTimers timers;
    BusLog bus;
    CountingSurface surface;
    TB8ControlerMainMapInteractor* holder;
    std::unique_ptr<TB8Mapper> map;
    double nowMs = 0;

    explicit MapRig(TQMOAbsMapSelectManager* selector = nullptr) {
        holder = TB8ControlerMainMapInteractor::Instance();
        // Set before the map is made. The unchecked cast in manager() relies on the holder's
        // manager being of this class.
        holder->SetManagerClass<Manager>();
        map = std::make_unique<TB8Mapper>();
        map->SetSize(400, 300);
        map->SetViewRect(kRigView, false, false);
        map->AttachRenderer(&surface, selector);
        // Drops the messages the set-up itself caused, so a test starts with an empty log.
        bus.log.clear();
    }
    ~MapRig() {
        // The renderer is detached while the map and the surface both still exist, and the map
        // goes before the singletons are released. The members, the bus log among them, are
        // destroyed only after this body.
        map->DetachRenderer();
        map.reset();
        TB8ControlerMainMapInteractor::ReleaseInstance();
        TB8ControlerRuler::ReleaseInstance();
    }
    Manager& manager() { return *static_cast<Manager*>(holder->GetManager()); }
    QWidget* w() { return map->Widget(); }

    void Wait(double ms) {
        nowMs += ms;
        // The clock moves first, so a timer handler that reads the time sees the new one. Wait(50)
        // then Wait(30) sets the clock to 80 while the timers advance by 30. The clock is set from
        // nowMs, so a time set on it directly is lost at the next Wait.
        clock.SetMs(nowMs);
        timers.Advance(ms);
    }
    static Qt::MouseButton QtButton(int b) { return b == 0 ? Qt::LeftButton : b == 1 ? Qt::RightButton : Qt::MiddleButton; }
    void Down(int b, int x, int y, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // One button at a time: a second Down replaces the held button, and Up clears it whichever
        // button it names.
        held = QtButton(b);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), QPointF(w()->mapToGlobal(QPoint(x, y))), held, held, m);
        QApplication::sendEvent(w(), &e);
    }
    void Move(int x, int y, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // A move has no changing button of its own; the held one goes in as the button state.
        // After Down this is a drag, after Up a plain hover.
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), QPointF(w()->mapToGlobal(QPoint(x, y))), Qt::NoButton, held, m);
        QApplication::sendEvent(w(), &e);
    }
    void Up(int b, int x, int y, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(x, y), QPointF(w()->mapToGlobal(QPoint(x, y))), QtButton(b),
                      Qt::NoButton, m);
        held = Qt::NoButton;
        QApplication::sendEvent(w(), &e);
    }
    void Click(int b, int x, int y, Qt::KeyboardModifiers m = Qt::NoModifier, double holdMs = 50) {
        Down(b, x, y, m);
        // Timers due within the hold time fire between press and release, so a long holdMs tests
        // what a held button sets off.
        Wait(holdMs);
        Up(b, x, y, m);
    }
    // Notches > 0 roll up (zoom in).
    void Wheel(int notches, int x, int y, Qt::KeyboardModifiers m = Qt::NoModifier) {
        const QPoint g = w()->mapToGlobal(QPoint(x, y));
        // Qt counts 120 units of angle to a notch, so 2 notches send 240. The pixel delta stays
        // empty, as with an ordinary mouse wheel.
        QWheelEvent e(QPointF(x, y), QPointF(g), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, m,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w(), &e);
    }
    void Leave() {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w(), &e);
    }
    TPoint World(int x, int y) const {
        TPoint p;
        map->PixelToWorldPoint({x, y}, p);
        return p;
    }
    // The view messages of the log, by name.
    std::vector<std::string> ViewLog() const {
        std::vector<std::string> out;
        for (const std::string& n : bus.Names())
            if (n == "Moving" || n == "Changed" || n == "Settled" || n == "Scale") out.push_back(n);
        return out;
    }

    Qt::MouseButton held = Qt::NoButton;
};
