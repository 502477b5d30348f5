/*
 * Paints a row of action buttons and separators and runs the QAction behind a clicked one. Items
 * copy their state from the actions and report changes through the list's callbacks, which
 * invalidate the bar. A full paint first rebuilds buttons_ from the items, moving what doesn't fit
 * behind a "more" button, and then draws the first visibleCount_ entries. Mouse handlers look up
 * buttons in that same layout and patch single ones in the buffer through Redraw. A timer that
 * runs while the pointer is inside shows the hint once the pointer rests.
 */
#include "shell/widgets/QSActionbar.h"
#include "platform/gui/QtConvert.h"

#include <QAction>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <cmath>

#include "foundation/base/QColour.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageList.h"
#include "platform/gui/Clock.h"
#include "platform/gui/Timer.h"

namespace {

using platform::ToQ;
std::string FromQt(const QString& text) { return platform::Utf8ToCp1252(text.toStdString()); }
QColor Q(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Halves go to the even neighbour under the default rounding mode: 37.5 gives 38 and 40.5 gives
// 40.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The picture number travels as a dynamic property on the action; an action without it yields -1,
// which ImageListFor takes as no picture.
int ActionImageIndex(QAction* action)
{
    QVariant v = action->property("ImageIndex");
    return v.isValid() ? v.toInt() : -1;
}

void Gradient(QPainter& painter, const TRect& r, TColor top, TColor bottom);

} // namespace

// ---------------------------------------------------------------- items

TQSActionbarItem::~TQSActionbarItem() { SetAction(nullptr); }

// The old connections are cut first, so an item follows at most one action. Their lambdas capture
// this without a context object, so Qt would not drop them when the item dies; the destructor
// therefore calls this with null. Passing null leaves the copied fields as they were.
void TQSActionbarItem::SetAction(QAction* action)
{
    if (action == action_)
        return;
    QObject::disconnect(changed_);
    QObject::disconnect(destroyed_);
    action_ = action;
    if (!action)
        return;
    changed_ = QObject::connect(action, &QAction::changed, [this] { CopyFromAction(); });
    // QObject emits destroyed from its own destructor, when the QAction part is already gone. The
    // handler therefore only forgets the pointer and must not read the action through
    // CopyFromAction.
    destroyed_ = QObject::connect(action, &QObject::destroyed, [this] {
        QObject::disconnect(changed_);
        action_ = nullptr;
        Enabled = false;
        if (Owner)
            Owner->ItemChanged(this);
    });
    CopyFromAction();
}

void TQSActionbarItem::CopyFromAction()
{
    if (!action_)
        return;
    Caption = FromQt(action_->text());
    Checked = action_->isChecked();
    Enabled = action_->isEnabled();
    Hint = FromQt(action_->statusTip());
    ImageIndex = ActionImageIndex(action_);
    Visible = action_->isVisible();
    if (Owner)
        Owner->ItemChanged(this);
}

TQSActionbarItemList::~TQSActionbarItemList()
{
    // The callbacks go first so that nothing raised while the items are destroyed can reach the
    // list's user.
    OnListChanged = nullptr;
    OnItemChanged = nullptr;
    items_.clear();
}

TQSActionbarItem* TQSActionbarItemList::Items(int index) const
{
    return index >= 0 && index < Count() ? items_[index].get() : nullptr;
}

TQSActionbarItem* TQSActionbarItemList::AddAction(QAction* action)
{
    // The item starts without an owner, so the copying in SetAction raises no item change. The
    // owner is set afterwards and the addition is reported once, as a list change.
    items_.push_back(std::make_unique<TQSActionbarItem>(nullptr, TQSActionbarItem::kAction));
    TQSActionbarItem* item = items_.back().get();
    item->SetAction(action);
    item->Owner = this;
    if (OnListChanged)
        OnListChanged();
    return item;
}

TQSActionbarItem* TQSActionbarItemList::AddSeparator()
{
    items_.push_back(std::make_unique<TQSActionbarItem>(this, TQSActionbarItem::kSeparator));
    if (OnListChanged)
        OnListChanged();
    return items_.back().get();
}

void TQSActionbarItemList::Clear()
{
    items_.clear();
    if (OnListChanged)
        OnListChanged();
}

void TQSActionbarItemList::ItemChanged(TQSActionbarItem* item)
{
    if (OnItemChanged)
        OnItemChanged(item);
}

// ---------------------------------------------------------------- bar

struct TQSActionbar::Palette {
    TColor BackTop, BackBottom, BottomLine, LightFrame;
    TColor HotFrame, HotTop, HotBottom, PressedTop, PressedBottom, Text;
    int ItemHeight, ButtonWidth;
};

TQSActionbar::TQSActionbar(QWidget* parent)
    : TPaintBox32(parent), color_(platform::clBtnFace), gradientColor_(platform::clBtnFace),
      hotColor_(platform::clBtnHighlight), timer_(std::make_unique<platform::TTimer>())
{
    items_.OnListChanged = [this] { Invalidate(); };
    items_.OnItemChanged = [this](TQSActionbarItem*) { Invalidate(); };
    // The first tick at a new place records it, and the hint needs 250 ms of rest after that. With
    // ticks at 0, 100, 200 and 300 ms it appears on the last one.
    timer_->SetInterval(100);
    timer_->SetEnabled(false);
    timer_->OnTimer = [this](platform::TTimer*) { TimerTick(); };
    // Without tracking, Qt reports moves only while a button is held and there would be no hover.
    Widget()->setMouseTracking(true);
}

TQSActionbar::~TQSActionbar()
{
    timer_->SetEnabled(false);
    // The callbacks capture this, so they are cut before the members and the base class are torn
    // down.
    items_.OnListChanged = nullptr;
    items_.OnItemChanged = nullptr;
}

void TQSActionbar::SetColor(TColor color)
{
    if (color == color_)
        return;
    color_ = color;
    // A new colour also replaces the gradient colour, by an amount taken from the current height:
    // 39 at a height of 26. A gradient colour of one's own must therefore be set after this call.
    gradientColor_ = ColorAddLightness(color, -RoundHalfEven(1.5 * Height()));
    Invalidate();
}

void TQSActionbar::SetGradientColor(TColor color)
{
    if (color == gradientColor_)
        return;
    gradientColor_ = color;
    Invalidate();
}

void TQSActionbar::SetHotColor(TColor color)
{
    if (color == hotColor_)
        return;
    hotColor_ = color;
    Invalidate();
}

TQSActionbar::Palette TQSActionbar::ComputePalette() const
{
    Palette p;
    int shade = RoundHalfEven(1.5 * Height());
    p.BackTop = color_;
    p.BackBottom = gradientColor_;
    p.BottomLine = ColorAddLightness(gradientColor_, -50);
    p.LightFrame = ColorAddLightness(color_, 75);
    p.HotFrame = hotColor_;
    p.HotTop = ColorAddLightness(hotColor_, 40);
    // The hot and pressed bottoms lie the same shade below their tops, so taller bars get a
    // stronger gradient.
    p.HotBottom = ColorAddLightness(p.HotTop, -shade);
    p.PressedTop = ColorAddLightness(p.HotTop, -30);
    p.PressedBottom = ColorAddLightness(p.PressedTop, -shade);
    p.Text = platform::clBtnText;
    p.ItemHeight = ItemHeight();
    p.ButtonWidth = ButtonWidth > 0 ? ButtonWidth : p.ItemHeight;
    return p;
}

// Rebuilds the buttons from scratch, which resets their State and makes references into buttons_
// invalid. Until the "more" button is inserted, a button's index equals its item's index.
void TQSActionbar::LayoutNow()
{
    Palette p = ComputePalette();
    buttons_.clear();
    int x = kMargin;
    for (int i = 0; i < items_.Count(); ++i) {
        TQSActionbarItem* item = items_.Items(i);
        TQSActionbarButton b;
        int width = item->Kind == TQSActionbarItem::kSeparator ? kSeparatorWidth : p.ButtonWidth;
        b.Kind = item->Kind == TQSActionbarItem::kSeparator ? TQSActionbarButton::kSeparator
                                                             : TQSActionbarButton::kAction;
        if (b.Kind == TQSActionbarButton::kAction)
            b.Action = item->Action();
        b.Rect = {x, kMargin, x + width, kMargin + p.ItemHeight};
        b.OffsetX = item->ImageOffsetX;
        b.OffsetY = item->ImageOffsetY;
        b.Caption = item->Caption.substr(0, 255);
        b.ShowCaption = item->ShowCaption;
        buttons_.push_back(b);
        x += width + kSpacing;
    }
    // Trailing buttons that do not fit go behind the "more" button. Once
    // one is dropped, every button reaching into the "more" zone goes too.
    const int w = Width();
    const int zoneLeft = w - kMargin - kMoreWidth, zoneRight = w - kMargin;
    visibleCount_ = static_cast<int>(buttons_.size());
    bool dropped = false;
    int hidden = 0;
    // Suppose zoneLeft - kGap is 80, zoneRight is 100 and the buttons end at 60, 90 and 110. The
    // one at 110 is dropped, the one at 90 follows because it is in the way of the "more" button,
    // and the one at 60 ends the loop with visibleCount_ 1. Without the one at 110, the one at 90
    // would stay.
    for (int i = static_cast<int>(buttons_.size()) - 1; i >= 0; --i) {
        const TQSActionbarButton& b = buttons_[i];
        if (b.Rect.Right > zoneLeft - kGap && (b.Rect.Right > zoneRight || dropped)) {
            dropped = true;
            // Dropped separators don't count, so losing nothing but separators brings up no "more"
            // button.
            if (b.Kind == TQSActionbarButton::kAction)
                ++hidden;
            visibleCount_ = i;
            continue;
        }
        visibleCount_ = i + 1;
        break;
    }
    if (hidden > 0) {
        TQSActionbarButton more;
        more.Kind = TQSActionbarButton::kMore;
        more.HasMenu = true;
        more.Enabled = true;
        more.Rect = {zoneLeft, kMargin, zoneRight, kMargin + p.ItemHeight};
        // The "more" button goes between the shown and the hidden buttons. MouseDown relies on
        // this order when it fills the menu from the entries after it.
        buttons_.insert(buttons_.begin() + visibleCount_, more);
        ++visibleCount_;
    }
    if (hot_ >= visibleCount_)
        hot_ = -1;
}

void TQSActionbar::DoPaintBuffer()
{
    LayoutNow();
    Palette p = ComputePalette();
    platform::TBitmap32& buffer = Buffer();
    {
        // This painter's scope must close before DrawButtonTo opens another on the same image,
        // since Qt allows one active painter per device.
        QPainter painter(&buffer.Image());
        Gradient(painter, TRect{0, 0, Width(), Height()}, p.BackTop, p.BackBottom);
    }
    // A full paint draws the buttons at rest; hover and press looks come later through Redraw.
    for (int i = 0; i < visibleCount_; ++i)
        DrawButtonTo(p, i, 0);
    if (Options & kOptBottomLine) {
        QPainter painter(&buffer.Image());
        painter.setPen(Q(p.BottomLine));
        painter.drawLine(0, Height() - 1, Width(), Height() - 1);
    }
    TPaintBox32::DoPaintBuffer();
}

// The extra list is tried first, over the numbers starting at ExtraImageOffset. With an offset of
// 1000 and 20 pictures, 1005 becomes its picture 5, while 1020 falls through to Images. When null
// is returned, index is left unchanged.
platform::TImageList* TQSActionbar::ImageListFor(QAction* action, int& index) const
{
    int image = ActionImageIndex(action);
    if (image < 0)
        return nullptr;
    if (ExtraImages && image - ExtraImageOffset >= 0 && image - ExtraImageOffset < ExtraImages->Count()) {
        index = image - ExtraImageOffset;
        return ExtraImages;
    }
    if (Images && image < Images->Count()) {
        index = image;
        return Images;
    }
    return nullptr;
}

namespace {

void Gradient(QPainter& painter, const TRect& r, TColor top, TColor bottom)
{
    // One filled row per line: a pen's line goes through the stroker and
    // costs many times a row fill, and the bars repaint often.
    int h = r.Bottom - r.Top;
    for (int y = 0; y < h; ++y) {
        // The first row gets the top colour and the last the bottom one: with 21 rows, row 10 has
        // t 0.5. A single row takes the top colour instead of dividing by zero.
        double t = h > 1 ? static_cast<double>(y) / (h - 1) : 0;
        painter.fillRect(r.Left, r.Top + y, r.Right - r.Left, 1, Q(BlendColors(top, bottom, t)));
    }
}

void Frame(QPainter& painter, const TRect& r, TColor colour)
{
    painter.setPen(Q(colour));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline in Qt covers one pixel more than the given width and height, so the
    // subtraction keeps it inside the rectangle.
    painter.drawRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1);
}

} // namespace

// State is 0 at rest, 1 hot and 2 pressed. The background fills the whole rectangle first, so a
// button can be redrawn over its previous look without painting the bar again.
void TQSActionbar::DrawButtonTo(const Palette& p, int index, int state)
{
    TQSActionbarButton& b = buttons_[index];
    b.State = state;
    QPainter painter(&Buffer().Image());
    const TRect& r = b.Rect;
    auto background = [&](int look, bool lightFrame) {
        if (look == 1) {
            Gradient(painter, r, p.HotTop, p.HotBottom);
            Frame(painter, r, p.HotFrame);
        } else if (look == 2) {
            Gradient(painter, r, p.PressedTop, p.PressedBottom);
            Frame(painter, r, p.HotFrame);
        } else {
            Gradient(painter, r, p.BackTop, p.BackBottom);
            if (lightFrame)
                Frame(painter, r, p.LightFrame);
        }
    };
    if (b.Kind == TQSActionbarButton::kMore) {
        background(state, false);
        painter.setPen(Q(p.Text));
        int cx = r.Right - 7, cy = (r.Top + r.Bottom) / 2 - 3;
        for (int k = 0; k < 2; ++k) { // a double chevron pointing right
            int x0 = cx - 2 + 3 * k;
            painter.drawLine(x0, cy, x0 + 2, cy + 2);
            painter.drawLine(x0 + 2, cy + 2, x0, cy + 4);
        }
        return;
    }
    if (b.Kind == TQSActionbarButton::kSeparator) {
        background(0, false);
        int cx = (r.Left + r.Right) / 2 - 1;
        painter.setPen(Q(ColorAddLightness(p.BackBottom, -60)));
        painter.drawLine(cx, r.Top + 1, cx, r.Bottom - 2);
        painter.setPen(Q(ColorAddLightness(p.BackTop, 60)));
        painter.drawLine(cx + 1, r.Top + 1, cx + 1, r.Bottom - 2);
        return;
    }
    QAction* action = b.Action;
    int imageIndex = -1;
    platform::TImageList* list = action ? ImageListFor(action, imageIndex) : nullptr;
    bool checked = action && action->isChecked();
    bool enabled = action && action->isEnabled();
    // A hot or pressed state takes precedence over checked. At rest, a button without a picture
    // gets a light frame so that its place shows, and a checked one with a picture uses the
    // pressed look.
    if (state != 0)
        background(state, false);
    else if (!list)
        background(0, true);
    else
        background(checked ? 2 : 0, false);
    if (list) {
        const platform::TBitmap32* cell = list->Image(imageIndex);
        if (cell) {
            // ARGB32 keeps the colours independent of alpha, which the greying below needs.
            // Writing through scanLine detaches the image, so the list's own picture stays as it
            // is.
            QImage image = cell->Image().convertToFormat(QImage::Format_ARGB32);
            if (!enabled)
                for (int y = 0; y < image.height(); ++y) {
                    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                    for (int x = 0; x < image.width(); ++x) {
                        // A grey of 100 becomes 177 and white stays 255, while an opaque alpha of
                        // 255 drops to 127.
                        int g = (qGray(row[x]) + 255) / 2; // greyed and faded
                        row[x] = qRgba(g, g, g, qAlpha(row[x]) / 2);
                    }
                }
            int x = (r.Left + r.Right - image.width()) / 2 + b.OffsetX;
            int y = (r.Top + r.Bottom - image.height()) / 2 + b.OffsetY;
            painter.drawImage(x, y, image);
        }
    }
    if (b.ShowCaption) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(8);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(enabled ? QColor(0, 0, 0) : QColor(0x80, 0x80, 0x80));
        QString text = ToQ(b.Caption).remove(QLatin1Char('&'));
        painter.drawText(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - 2 - r.Top),
                         Qt::AlignHCenter | Qt::AlignBottom, text);
    }
    if (checked) { // a sunken frame
        painter.setPen(Q(ColorAddLightness(p.BackBottom, -80)));
        painter.drawLine(r.Left, r.Top, r.Right - 1, r.Top);
        painter.drawLine(r.Left, r.Top, r.Left, r.Bottom - 1);
        painter.setPen(Q(ColorAddLightness(p.BackTop, 80)));
        painter.drawLine(r.Left, r.Bottom - 1, r.Right - 1, r.Bottom - 1);
        painter.drawLine(r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1);
    }
}

// Index -1 is accepted, so callers pass hot_ without checking it.
void TQSActionbar::Redraw(int index, int state)
{
    if (index < 0 || index >= visibleCount_)
        return;
    // Without a valid buffer there is nothing to patch, and the next paint draws the whole bar.
    // The state is still recorded because MouseUp reads it.
    if (!BufferValid()) {
        buttons_[index].State = state;
        return;
    }
    DrawButtonTo(ComputePalette(), index, state);
    Widget()->update();
}

int TQSActionbar::FindButton(int x, int y) const
{
    // Buttons hidden behind the "more" button lie past visibleCount_ and are never found, although
    // they keep their rectangles.
    for (int i = visibleCount_ - 1; i >= 0; --i) {
        const TRect& r = buttons_[i].Rect;
        if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom)
            return i;
    }
    return -1;
}

bool TQSActionbar::ButtonEnabled(int index) const
{
    // A miss from FindButton can be passed straight in. Separators fall through to false at the
    // end, so they take neither hover nor press.
    if (index < 0)
        return false;
    const TQSActionbarButton& b = buttons_[index];
    if (b.Kind == TQSActionbarButton::kAction)
        return b.Action && b.Action->isEnabled();
    return b.Kind == TQSActionbarButton::kMore && b.HasMenu;
}

void TQSActionbar::MouseEnter()
{
    inside_ = true;
    lastPoint_ = restPoint_ = {-1, -1};
    restTime_ = -1;
    timer_->SetEnabled(true);
}

void TQSActionbar::MouseMove(platform::TShiftState shift, int x, int y)
{
    TPaintBox32::MouseMove(shift, x, y);
    // A move can arrive before the first paint has made a layout.
    if (buttons_.empty() && items_.Count() > 0)
        LayoutNow();
    // While a button is held Qt keeps sending moves from outside the widget; they are treated as
    // leaving.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) {
        MouseLeave();
        return;
    }
    if (!inside_)
        MouseEnter();
    lastPoint_ = {x, y};
    int i = FindButton(x, y);
    if (i >= 0 && ButtonEnabled(i)) {
        if (i != hot_) {
            HideHint();
            Redraw(hot_, 0);
            // Only the button that was pressed shows pressed again.
            Redraw(i, pressed_ && i == pressedIndex_ ? 2 : 1);
            hot_ = i;
        }
    } else if (hot_ >= 0) {
        Redraw(hot_, 0);
        hot_ = -1;
    }
}

void TQSActionbar::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    TPaintBox32::MouseDown(button, shift, x, y);
    HideHint();
    if (button != platform::mbLeft)
        return;
    if (buttons_.empty() && items_.Count() > 0)
        LayoutNow();
    int i = FindButton(x, y);
    if (!ButtonEnabled(i))
        return;
    if (buttons_[i].HasMenu) {
        if (!menu_)
            menu_ = std::make_unique<QMenu>();
        // Clearing deletes only actions the menu owns, such as its separators; the bar's actions
        // belong to others and survive.
        menu_->clear();
        for (int k = i + 1; k < static_cast<int>(buttons_.size()); ++k) {
            const TQSActionbarButton& b = buttons_[k];
            if (b.Kind == TQSActionbarButton::kAction && b.Action)
                menu_->addAction(b.Action);
            else if (b.Kind == TQSActionbarButton::kSeparator)
                menu_->addSeparator();
        }
        TPoint corner = ClientToScreen({buttons_[i].Rect.Right, buttons_[i].Rect.Bottom});
        // The menu's right edge is lined up with the button's. popup returns at once, which is why
        // the menu is kept in a member, and since no press is recorded here the release runs
        // nothing.
        menu_->popup(QPoint(corner.X - menu_->sizeHint().width(), corner.Y));
        return;
    }
    Redraw(i, 2);
    pressed_ = true;
    pressedIndex_ = i;
    hot_ = i;
}

void TQSActionbar::MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    TPaintBox32::MouseUp(button, shift, x, y);
    HideHint();
    QAction* run = nullptr;
    // The action runs only if the release finds the pressed button still hot and drawn pressed.
    // Pressing A and sliding to B leaves B hot in state 1, so nothing runs; sliding back to A
    // restores state 2 and the release counts.
    if (hot_ >= 0 && hot_ < visibleCount_ && buttons_[hot_].Kind == TQSActionbarButton::kAction &&
        buttons_[hot_].State == 2 && hot_ == pressedIndex_)
        run = buttons_[hot_].Action;
    Redraw(hot_, 0);
    hot_ = -1;
    pressed_ = false;
    pressedIndex_ = -1;
    // The trigger comes last, after the press state is reset, because its handlers may change the
    // items or the bar itself.
    if (run && run->isEnabled())
        run->trigger();
}

void TQSActionbar::MouseLeave()
{
    TPaintBox32::MouseLeave();
    // The press is deliberately left recorded here: re-entering with the button held shows the
    // pressed button as pressed again.
    inside_ = false;
    timer_->SetEnabled(false);
    HideHint();
    Redraw(hot_, 0);
    hot_ = -1;
}

bool TQSActionbar::HintVisible() const { return hint_ && hint_->isVisible(); }

std::string TQSActionbar::HintText() const { return hint_ ? FromQt(hint_->text()) : std::string(); }

void TQSActionbar::HideHint()
{
    if (hint_)
        hint_->hide();
}

void TQSActionbar::ShowHint(int index)
{
    const TQSActionbarButton& b = buttons_[index];
    std::string text = b.Action ? FromQt(b.Action->statusTip()) : std::string();
    if (text.empty()) {
        HideHint();
        return;
    }
    if (!hint_) {
        // A label without a parent is a window of its own, so it can reach beyond the bar and is
        // placed in screen coordinates.
        hint_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip);
        hint_->setWordWrap(true);
        hint_->setMaximumWidth(300);
        hint_->setMargin(2);
    }
    hint_->setText(ToQ(text));
    hint_->adjustSize();
    TPoint at = ClientToScreen({b.Rect.Left, b.Rect.Bottom + 2});
    hint_->move(at.X, at.Y);
    hint_->show();
}

void TQSActionbar::TimerTick()
{
    // MouseEnter sets this value, and it stays until the first move supplies a real point.
    if (lastPoint_ == TPoint{-1, -1})
        return;
    double now = platform::Now() * platform::kMSecsPerDay;
    // Any movement between two ticks restarts the wait. Disabled actions get their hint too, since
    // only the button's kind is checked.
    if (restTime_ >= 0 && lastPoint_ == restPoint_) {
        if (now - restTime_ >= 250) {
            int i = FindButton(lastPoint_.X, lastPoint_.Y);
            if (i >= 0 && buttons_[i].Kind == TQSActionbarButton::kAction && !HintVisible())
                ShowHint(i);
        }
        return;
    }
    restPoint_ = lastPoint_;
    restTime_ = now;
}

TQSActionbar* CreateActionBar(QWidget* parent, platform::TImageList* images)
{
    auto* bar = new TQSActionbar(parent);
    // The height comes before the colours because SetColor derives a gradient from it, and
    // SetGradientColor comes after SetColor, which would overwrite it. The bar keeps the plain
    // images pointer, so the list must stay alive while the bar paints.
    bar->SetSize(bar->Width(), 26);
    bar->Widget()->setFixedHeight(26);
    bar->SetColor(RGBColor(235, 238, 249));
    bar->SetGradientColor(RGBColor(197, 199, 209));
    bar->SetHotColor(ColorAddLightness(RGBColor(116, 149, 216), 20));
    bar->Images = images;
    return bar;
}
