#include "platform/gui/PaintBox32.h"

#include <exception>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <QtDebug>

#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/EventErrors.h"

namespace platform {

namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
    switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
    }
}

// One notch of the wheel, as the old platform counted it.
constexpr int kWheelDelta = 120;

// The old platform's virtual-key code of a Qt key; 0 for keys without one here.
uint16_t VirtualKeyOf(int key) {
    switch (key) {
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: break;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<uint16_t>(key);
    return 0;
}

} // namespace

class TPaintBox32::View : public QWidget {
public:
    View(TPaintBox32* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::ClickFocus);
    }
    ~View() override {
        if (owner_) owner_->view_ = nullptr;
    }
    void Detach() { owner_ = nullptr; }
    TPaintBox32* Owner() const { return owner_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!owner_) return;
        QPainter painter(this);
        owner_->painter_ = &painter;
        // An exception must not cross Qt's event loop; the picture stays as far as it got.
        RunReportingErrors([this] { owner_->Paint(); });
        if (owner_) {
            owner_->painter_ = nullptr;
            owner_->lastCopied_ = nullptr;
        }
    }
    void resizeEvent(QResizeEvent*) override {
        if (owner_) owner_->Resize();
    }
    void mousePressEvent(QMouseEvent* e) override {
        TMouseButton b;
        if (!owner_ || !ButtonOf(e->button(), b)) return;
        const QPoint p = e->position().toPoint();
        RunReportingErrors([&] { owner_->MouseDown(b, ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        TMouseButton b;
        if (!owner_ || !ButtonOf(e->button(), b)) return;
        // As the old platform did: the double click, then a button-down flagged double.
        const QPoint p = e->position().toPoint();
        const TShiftState s = ShiftOf(e->modifiers(), e->buttons()) | ssDouble;
        RunReportingErrors([&] { owner_->DblClick(); });
        if (owner_) RunReportingErrors([&] { owner_->MouseDown(b, s, p.x(), p.y()); });
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!owner_) return;
        const QPoint p = e->position().toPoint();
        RunReportingErrors([&] { owner_->MouseMove(ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        TMouseButton b;
        if (!owner_ || !ButtonOf(e->button(), b)) return;
        const QPoint p = e->position().toPoint();
        RunReportingErrors([&] { owner_->MouseUp(b, ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
    }
    void leaveEvent(QEvent*) override {
        if (owner_) RunReportingErrors([this] { owner_->MouseLeave(); });
    }
    void wheelEvent(QWheelEvent* e) override {
        if (!owner_) {
            e->ignore();
            return;
        }
        const QPoint g = e->globalPosition().toPoint();
        bool handled = false;
        if (!RunReportingErrors([&] {
                owner_->HandleWheel(e->angleDelta().y(), ShiftOf(e->modifiers(), e->buttons()), {g.x(), g.y()},
                                    handled);
            }))
            handled = true; // the failure was reported; the parent must not act on it too
        // Unhandled wheel events go on to the parent (which may scroll).
        e->setAccepted(handled);
    }

    void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }

private:
    void Key(QKeyEvent* e, bool down) {
        if (!owner_) {
            e->ignore();
            return;
        }
        const uint16_t key = VirtualKeyOf(e->key());
        TShiftState s = ShiftOf(e->modifiers(), Qt::NoButton);
        // The state after the key: a modifier key's own bit follows the key
        // (window systems differ on whether the event carries it yet).
        const TShiftState own = key == 16 ? ssShift : key == 17 ? ssCtrl : key == 18 ? ssAlt : 0;
        s = down ? (s | own) : (s & ~own);
        RunReportingErrors([&] {
            if (down) owner_->KeyDown(key, s);
            else owner_->KeyUp(key, s);
        });
    }

    TPaintBox32* owner_;
};

TPaintBox32::TPaintBox32(QWidget* parent)
    : view_(new View(this, parent)), buffer_(std::make_unique<TBitmap32>()) {}

TPaintBox32::~TPaintBox32() {
    if (view_) {
        view_->Detach();
        delete view_;
    }
}

QWidget* TPaintBox32::Widget() const { return view_; }

TPaintBox32* TPaintBox32::FromWidget(QWidget* widget) {
    auto* view = dynamic_cast<View*>(widget);
    return view ? view->Owner() : nullptr;
}

TBitmap32& TPaintBox32::Buffer() {
    ResizeBuffer();
    return *buffer_;
}

void TPaintBox32::Invalidate() {
    bufferValid_ = false;
    if (view_) view_->update();
}

void TPaintBox32::Repaint() {
    if (view_) view_->repaint();
}

TRect TPaintBox32::ClientRect() const { return {0, 0, Width(), Height()}; }
int TPaintBox32::Width() const { return view_ ? view_->width() : 0; }
int TPaintBox32::Height() const { return view_ ? view_->height() : 0; }

void TPaintBox32::SetSize(int width, int height) {
    if (!view_) return;
    if (view_->width() == width && view_->height() == height) return;
    view_->resize(width, height);
    // A hidden widget hears of its new size only when shown; the buffer and
    // the control's view of its size must follow at once.
    if (!view_->isVisible()) Resize();
}

TPoint TPaintBox32::ScreenToClient(TPoint p) const {
    if (!view_) return p;
    const QPoint q = view_->mapFromGlobal(QPoint(p.X, p.Y));
    return {q.x(), q.y()};
}

TPoint TPaintBox32::ClientToScreen(TPoint p) const {
    if (!view_) return p;
    const QPoint q = view_->mapToGlobal(QPoint(p.X, p.Y));
    return {q.x(), q.y()};
}

void TPaintBox32::SetCursor(int number) {
    cursor_ = number;
    ApplyScreenCursor(view_, number);
}

void TPaintBox32::KeyDown(uint16_t key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TPaintBox32::KeyUp(uint16_t key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TPaintBox32::InvertDottedFrame(const TRect& rect) {
    auto* painter = static_cast<QPainter*>(painter_);
    if (!painter || !lastCopied_ || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    // The control shows the bitmap copied last: each edge is drawn as a strip
    // of it with every other pixel inverted (no raster operation needed).
    const QImage& image = lastCopied_->Image();
    // Seen as the copy to the control saw it: colours without alpha.
    const QImage src(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32);
    const QRect bounds(0, 0, src.width(), src.height());
    const int l = rect.Left, t = rect.Top, r = rect.Right - 1, b = rect.Bottom - 1;
    auto strip = [&](int x0, int y0, int w, int h) {
        const QRect area = QRect(x0, y0, w, h).intersected(bounds);
        if (area.isEmpty()) return;
        QImage part = src.copy(area);
        for (int y = 0; y < part.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x) {
                // Dots every other pixel from the frame's corner, along each edge.
                const int gx = area.x() + x, gy = area.y() + y;
                const int along = (h == 1) ? gx - l : gy - t;
                row[x] = (along % 2 == 0 ? ~row[x] : row[x]) | 0xFF000000u;
            }
        }
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->drawImage(area.topLeft(), part);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    strip(l, t, r - l + 1, 1);
    if (b != t) strip(l, b, r - l + 1, 1);
    if (b - t >= 2) {
        strip(l, t + 1, 1, b - t - 1);
        if (r != l) strip(r, t + 1, 1, b - t - 1);
    }
}

void TPaintBox32::ResizeBuffer() {
    if (buffer_->Width() != Width() || buffer_->Height() != Height()) {
        buffer_->SetSize(Width(), Height());
        bufferValid_ = false;
    }
}

void TPaintBox32::Paint() {
    ResizeBuffer();
    if (!bufferValid_) DoPaintBuffer();
    CopyToControl(*buffer_, ClientRect());
    DoPaintGDIOverlay();
}

void TPaintBox32::DoPaintBuffer() {
    if (OnPaintBuffer) OnPaintBuffer(this);
    bufferValid_ = true;
}

void TPaintBox32::Resize() {
    // The buffer takes the new size when it is next drawn or asked for: a
    // window laid out several times before it is painted makes it once.
    // Qt repeats resize events of the same size (a hidden widget hears one
    // at every grab); the buffer stays valid then.
    if (buffer_->Width() != Width() || buffer_->Height() != Height()) bufferValid_ = false;
    if (OnResize) OnResize(this);
}

void TPaintBox32::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TPaintBox32::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TPaintBox32::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TPaintBox32::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TPaintBox32::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

bool TPaintBox32::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheelUp) OnMouseWheelUp(this, shift, mousePos, handled);
    return handled;
}

bool TPaintBox32::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheelDown) OnMouseWheelDown(this, shift, mousePos, handled);
    return handled;
}

void TPaintBox32::HandleWheel(int delta, TShiftState shift, TPoint mousePos, bool& handled) {
    // Fine-grained wheels report parts of a notch; whole notches are passed on.
    wheelAccumulator_ += delta;
    while (wheelAccumulator_ >= kWheelDelta || wheelAccumulator_ <= -kWheelDelta) {
        if (wheelAccumulator_ > 0) {
            wheelAccumulator_ -= kWheelDelta;
            if (DoMouseWheelUp(shift, mousePos)) handled = true;
        } else {
            wheelAccumulator_ += kWheelDelta;
            if (DoMouseWheelDown(shift, mousePos)) handled = true;
        }
    }
}

void TPaintBox32::CopyToControl(const TBitmap32& source, const TRect& rect) {
    auto* painter = static_cast<QPainter*>(painter_);
    if (!painter || source.Empty()) return;
    const QRect r(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
    // As the old platform's copy to the screen: the colour of each pixel,
    // its alpha ignored. Seen as RGB32 (no copy) the pixels go to the
    // screen without the per-pixel premultiplying an ARGB image costs.
    const QImage& image = source.Image();
    const QImage opaque(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32);
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(r.topLeft(), opaque, r);
    lastCopied_ = &source;
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace platform
