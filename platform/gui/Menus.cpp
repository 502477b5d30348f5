/*
 * Keeps a tree of menu items in step with the Qt menus that show it. Each TMenuItem owns its child
 * items and a Qt action; Insert and Delete change the child list and the Qt container together,
 * that container being the menu bar for a main menu's root and a QMenu made on demand otherwise. A
 * triggered Qt action reaches Click, which runs the bound TAction or else OnClick. The building
 * helpers work on the root of the given component and leave ownership of new items with the tree.
 * Bound TActions are not owned, so they must outlive their use by the items.
 */
#include "platform/gui/Menus.h"
#include "platform/gui/QtConvert.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <QWidgetAction>

#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

namespace platform {
namespace {

using platform::ToQ;

std::string WithoutAmpersands(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '&') out += c;
    return out;
}

bool SameCaption(const std::string& a, const std::string& b) {
    return QString::compare(ToQ(a), ToQ(b), Qt::CaseInsensitive) == 0;
}

// A decimal integer with an optional sign and blanks around it.
bool ReadMenuInt(const std::string& text, int32_t& value) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    std::size_t i = b;
    bool negative = false;
    if (i < e && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= e) return false;
    int64_t v = 0;
    for (; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Stopping here keeps v far from 64-bit overflow. 2147483648 itself may pass, because with
        // a minus sign it is the lowest int32; without one the check below rejects it.
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

TMenuItem* Root(TMenuComponent* c) { return c ? c->MenuRoot() : nullptr; }

void Bind(TMenuItem& item, TAction* action, const std::function<void(TMenuItem*)>& onClick) {
    if (action) item.SetAction(action);
    else item.OnClick = onClick;
}

} // namespace

bool TAction::Execute() {
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}

// The on-screen face of an owner-drawn item: paints through the item's handler.
class OwnerDrawnFace : public QWidget {
public:
    OwnerDrawnFace(TMenuItem* item, int height) : item_(item), height_(height) {
        setMinimumHeight(height);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QSize sizeHint() const override { return QSize(120, height_); }

protected:
    void paintEvent(QPaintEvent*) override {
        TBitmap32 bitmap;
        bitmap.SetSize(width(), height());
        item_->DrawItemTo(bitmap, false);
        QPainter painter(this);
        const QImage& image = bitmap.Image();
        // This QImage borrows the bitmap's pixels, which stay alive until the draw is done. RGB32
        // ignores the alpha byte, so a handler that leaves it at zero still shows opaque.
        painter.drawImage(0, 0, QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                                       QImage::Format_RGB32));
    }

private:
    TMenuItem* item_;
    int height_;
};

struct TMenuItem::Qt {
    QWidgetAction action{nullptr};
    std::unique_ptr<QMenu> menu;
    QWidget* container = nullptr; // set for a main menu's root: its menu bar
};

TMenuItem::TMenuItem() : qt_(std::make_unique<Qt>()) {
    QObject::connect(&qt_->action, &QAction::triggered, [this] { Click(); });
}

TMenuItem::~TMenuItem() {
    // qt_ is declared after items_ and would be destroyed first; clearing here lets the children's
    // actions go while this item's QMenu still exists.
    items_.clear();
    qt_->action.setMenu(static_cast<QMenu*>(nullptr));
}

void TMenuItem::SetCaption(const std::string& caption) {
    caption_ = caption;
    // A separator carries no text: styles draw a separator's text as a
    // section heading, which would show a stray "-" beside the line.
    const bool separator = caption == "-";
    qt_->action.setSeparator(separator);
    qt_->action.setText(separator ? QString() : ToQ(caption));
    if (qt_->menu) qt_->menu->setTitle(ToQ(caption));
}

// The caption is copied once, so later changes to the action's Caption do not show. Null unbinds
// and keeps the present caption.
void TMenuItem::SetAction(TAction* action) {
    action_ = action;
    if (action) SetCaption(action->Caption);
}

void TMenuItem::SetRadioItem(bool value) {
    radioItem_ = value;
    qt_->action.setCheckable(value);
}

QWidget* TMenuItem::Container() {
    if (qt_->container) return qt_->container;
    return QtMenu();
}

TMenuItem* TMenuItem::Insert(int index, std::unique_ptr<TMenuItem> item) {
    if (index < 0 || index > Count()) index = Count();
    TMenuItem* raw = item.get();
    raw->parent_ = this;
    // Looked up before the vector changes: the item now at index will follow the new one, and null
    // makes Qt append.
    QAction* before = index < Count() ? &items_[index]->qt_->action : nullptr;
    Container()->insertAction(before, &raw->qt_->action);
    items_.insert(items_.begin() + index, std::move(item));
    return raw;
}

void TMenuItem::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    // The entry leaves the Qt container first; the erase then destroys the item with its whole
    // subtree, and pointers to any of them become invalid.
    Container()->removeAction(&items_[index]->qt_->action);
    items_.erase(items_.begin() + index);
}

void TMenuItem::Click() {
    // A bound action shuts out OnClick even when it has no handler of its own.
    if (action_) action_->Execute();
    else if (OnClick) OnClick(this);
}

QAction* TMenuItem::QtAction() { return &qt_->action; }

bool TMenuItem::Enabled() const { return qt_->action.isEnabled(); }
void TMenuItem::SetEnabled(bool value) { qt_->action.setEnabled(value); }
bool TMenuItem::Checked() const { return qt_->action.isChecked(); }

void TMenuItem::SetChecked(bool value) {
    // QAction ignores setChecked on an action that is not checkable. Unchecking leaves the item
    // checkable.
    if (value) qt_->action.setCheckable(true);
    qt_->action.setChecked(value);
}

void TMenuItem::SetOwnerDraw(TDrawItem draw, int height) {
    drawItem_ = std::move(draw);
    if (!drawItem_) return;
    // The action takes ownership of the face, so the face's raw item pointer is not used beyond
    // the item's life.
    qt_->action.setDefaultWidget(new OwnerDrawnFace(this, height));
    // A menu that holds the item already shows it as a plain entry: it
    // takes the drawn face only when the item is added again, in its place.
    const QList<QObject*> holders = qt_->action.associatedObjects();
    for (QObject* holder : holders) {
        auto* menu = qobject_cast<QMenu*>(holder);
        if (!menu) continue;
        const QList<QAction*> actions = menu->actions();
        const qsizetype at = actions.indexOf(&qt_->action);
        if (at < 0) continue;
        // The follower is noted before removal; for the last entry it is null, which appends it
        // again.
        QAction* before = at + 1 < actions.size() ? actions[at + 1] : nullptr;
        menu->removeAction(&qt_->action);
        menu->insertAction(before, &qt_->action);
    }
}

void TMenuItem::DrawItemTo(TBitmap32& target, bool selected) {
    if (!drawItem_ || target.Empty()) return;
    drawItem_(this, target.Canvas(), TRect{0, 0, target.Width(), target.Height()}, selected);
}

QMenu* TMenuItem::QtMenu() {
    if (!qt_->menu) {
        qt_->menu = std::make_unique<QMenu>(ToQ(caption_));
        qt_->action.setMenu(qt_->menu.get());
    }
    return qt_->menu.get();
}

TPopupMenu::TPopupMenu() = default;
TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y) { QtMenu()->popup(QPoint(x, y)); }

TMainMenu::TMainMenu() : bar_(std::make_unique<QMenuBar>()), items_(std::make_unique<TMenuItem>()) {
    items_->qt_->container = bar_.get();
}

TMainMenu::~TMainMenu() {
    items_.reset(); // the items leave the bar before it goes
    bar_.reset();
}

int MenuItemCount(TMenuComponent* menu) {
    TMenuItem* root = Root(menu);
    return root ? root->Count() : 0;
}

void TrimMenuItems(TMenuComponent* menu, int n) {
    TMenuItem* root = Root(menu);
    if (!root) return;
    // Going backwards keeps the lower indexes valid: with 5 items and n = 3, index 4 goes and then
    // 3. A negative n deletes all.
    for (int i = root->Count() - 1; i >= n && i >= 0; --i) root->Delete(i);
}

TMenuItem* AddMenuItem(TMenuComponent* parent, int index, TAction* action, const std::string& caption,
                       std::function<void(TMenuItem*)> onClick, int32_t tag, bool radioItem, int32_t groupIndex) {
    TMenuItem* root = Root(parent);
    if (!root) return nullptr;
    auto item = std::make_unique<TMenuItem>();
    if (action) {
        item->SetAction(action);
        // SetAction has already taken the action's caption; a non-empty one given here replaces
        // it. With an action, onClick is dropped.
        if (!caption.empty()) item->SetCaption(caption);
    } else {
        item->SetCaption(caption);
        item->OnClick = std::move(onClick);
    }
    item->Tag = tag;
    if (radioItem) {
        item->SetRadioItem(true);
        item->GroupIndex = groupIndex;
    }
    return root->Insert(index < 0 ? root->Count() : index, std::move(item));
}

void AddMenuItemsFromStrings(TMenuComponent* parent, int index, TAction* action, bool bindAll, int kind,
                             std::function<void(TMenuItem*)> onClick, const std::vector<TMenuLine>& lines) {
    TMenuItem* root = Root(parent);
    if (!root) return;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const TMenuLine& line = lines[i];
        const bool submenu = !bindAll && kind != 1 && !line.SubLines.empty();
        auto item = std::make_unique<TMenuItem>();
        // Items that open a submenu are left unbound, and so are kind 1 items unless bindAll is
        // set.
        if (bindAll || (kind != 1 && !submenu)) Bind(*item, action, onClick);
        int32_t tag = i;
        std::string caption = line.Text;
        if (kind == 1) {
            tag = line.Number;
        } else if (kind == 2) {
            // "12,Open" gives tag 12 and caption "Open". Without a comma or a readable number, as
            // in "x,Open", the whole text stays the caption and the tag stays the line's position.
            const std::size_t comma = line.Text.find(',');
            int32_t parsed = 0;
            if (comma != std::string::npos && ReadMenuInt(line.Text.substr(0, comma), parsed)) {
                tag = parsed;
                caption = line.Text.substr(comma + 1);
            }
        }
        item->Tag = tag;
        // Comes after Bind, because SetAction puts the action's caption on the item.
        item->SetCaption(caption);
        // Successive lines take successive places: three lines at index 2 in a menu of 5 land at
        // 2, 3 and 4. An index of 0 or less, or at or past the end, appends.
        const int at = (index > 0 && index < root->Count()) ? index + i : root->Count();
        TMenuItem* added = root->Insert(at, std::move(item));
        if (submenu) AddMenuItemsFromStrings(added, -1, action, false, kind, onClick, line.SubLines);
    }
}

TMenuItem* FindMenuItemByPath(TMenuComponent* parent, const std::vector<std::string>& captions) {
    TMenuItem* item = Root(parent);
    if (!item) return nullptr;
    for (const std::string& part : captions) {
        // The first match in menu order wins. The '&' is removed from the item's caption but not
        // from the path part, so parts should be given without it.
        TMenuItem* found = nullptr;
        for (int i = 0; i < item->Count() && !found; ++i)
            if (SameCaption(WithoutAmpersands(item->Items(i)->Caption()), part)) found = item->Items(i);
        if (!found) {
            auto created = std::make_unique<TMenuItem>();
            created->SetCaption(part);
            found = item->Add(std::move(created));
        }
        item = found;
    }
    return item;
}

TMenuItem* FindMenuItem(TMenuComponent* parent, const std::string& path, char separator) {
    if (path.empty()) return Root(parent);
    std::vector<std::string> captions;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = path.find(separator, start);
        // Empty parts count as levels: "A//B" split at '/' gives "A", "" and "B", so a doubled or
        // trailing separator finds or creates an item with an empty caption.
        captions.push_back(path.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return FindMenuItemByPath(parent, captions);
}

} // namespace platform
