#include "shell/sidebar/B8NavBar.h"
#include "platform/gui/QtConvert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QKeySequence>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/ImageList.h"

namespace {

using platform::ToQ;

QIcon IconOf(platform::TImageList* list, int index)
{
    const platform::TBitmap32* cell = list && index >= 0 ? list->Image(index) : nullptr;
    return cell ? QIcon(QPixmap::fromImage(cell->Image())) : QIcon();
}

} // namespace

// The collapsed pane: the active caption written downwards.
class TB8NavStrip : public QWidget {
public:
    explicit TB8NavStrip(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }
    void SetText(const QString& text)
    {
        text_ = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(221, 228, 238));
        QFont f = font();
        f.setBold(true);
        painter.setFont(f);
        painter.setPen(QColor(3, 56, 147));
        painter.translate(width() / 2 + painter.fontMetrics().ascent() / 2 - 1, 6);
        painter.rotate(90);
        painter.drawText(0, 0, text_);
    }

private:
    QString text_;
};

std::string NavBarHeaderText(const std::string& caption)
{
    if (caption.empty() || caption[0] != '&')
        return caption;
    size_t blank = caption.find(' ');
    return blank == std::string::npos ? std::string() : caption.substr(blank + 1);
}

TB8NavBar::TB8NavBar(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(1);
    header_ = new QLabel(this);
    header_->setFixedHeight(kHeaderHeight);
    header_->setTextFormat(Qt::PlainText); // no accelerator processing
    QFont headerFont = header_->font();
    headerFont.setBold(true);
    header_->setFont(headerFont);
    header_->setStyleSheet(QStringLiteral("QLabel { color: rgb(3, 56, 147); background: rgb(221, 228, 238); "
                                          "padding-left: 4px; }"));
    outer->addWidget(header_);
    content_ = new QWidget(this);
    auto* content = new QVBoxLayout(content_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(1);
    stack_ = new QStackedWidget(content_);
    content->addWidget(stack_, 1);
    largeButtons_ = new QVBoxLayout;
    largeButtons_->setSpacing(1);
    content->addLayout(largeButtons_);
    overflow_ = new QHBoxLayout;
    overflow_->setSpacing(1);
    overflow_->addStretch(1);
    content->addLayout(overflow_);
    outer->addWidget(content_, 1);
    strip_ = new TB8NavStrip(this);
    strip_->hide();
    outer->addWidget(strip_, 1);
    setFixedWidth(paneWidth_);
}

TB8NavBar::~TB8NavBar() = default;

int TB8NavBar::AddGroup(const std::string& caption, int imageIndex, bool useSmallImages, int height)
{
    Group g;
    g.Caption = caption;
    g.ImageIndex = imageIndex;
    g.Control = new QWidget(stack_);
    g.Control->setFont(font());
    if (height > 0)
        g.Control->setMinimumHeight(height);
    stack_->addWidget(g.Control);
    int index = static_cast<int>(groups_.size());
    g.Large = new QToolButton(content_);
    g.Large->setText(ToQ(caption)); // '&' makes the digit the button's mnemonic
    g.Large->setIcon(IconOf(useSmallImages ? SmallImages : LargeImages, imageIndex));
    g.Large->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    g.Large->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    g.Large->setFixedHeight(kLargeButtonHeight);
    g.Large->setCheckable(true);
    g.Large->setAutoRaise(true);
    largeButtons_->addWidget(g.Large);
    g.Small = new QToolButton(content_);
    g.Small->setIcon(IconOf(SmallImages ? SmallImages : LargeImages, imageIndex));
    g.Small->setToolTip(ToQ(NavBarHeaderText(caption)));
    // The caption's Alt key reaches the page from the small button too (a
    // hidden button takes no key, so only the one shown answers).
    g.Small->setShortcut(QKeySequence::mnemonic(ToQ(caption)));
    g.Small->setFixedSize(kSmallButtonSize, kSmallButtonSize);
    g.Small->setCheckable(true);
    g.Small->setAutoRaise(true);
    overflow_->addWidget(g.Small);
    QObject::connect(g.Large, &QToolButton::clicked, this, [this, control = g.Control] {
        for (size_t i = 0; i < groups_.size(); ++i)
            if (groups_[i].Control == control)
                SetActiveGroup(static_cast<int>(i));
    });
    QObject::connect(g.Small, &QToolButton::clicked, this, [this, control = g.Control] {
        for (size_t i = 0; i < groups_.size(); ++i)
            if (groups_[i].Control == control)
                SetActiveGroup(static_cast<int>(i));
    });
    groups_.push_back(g);
    SetActiveGroup(index);
    Relayout();
    return index;
}

void TB8NavBar::RemoveGroup(int index)
{
    if (index < 0 || index >= GroupCount())
        return;
    Group g = groups_[index];
    groups_.erase(groups_.begin() + index);
    delete g.Large;
    delete g.Small;
    delete g.Control;
    if (active_ >= GroupCount())
        active_ = GroupCount() - 1;
    else if (active_ > index)
        --active_;
    if (active_ >= 0)
        stack_->setCurrentWidget(groups_[active_].Control);
    UpdateHeader();
    Relayout();
}

void TB8NavBar::ClearGroups()
{
    while (!groups_.empty())
        RemoveGroup(GroupCount() - 1);
    active_ = -1;
    UpdateHeader();
}

QWidget* TB8NavBar::GroupControl(int index) const
{
    return index >= 0 && index < GroupCount() ? groups_[index].Control : nullptr;
}

std::string TB8NavBar::GroupCaption(int index) const
{
    return index >= 0 && index < GroupCount() ? groups_[index].Caption : std::string();
}

void TB8NavBar::SetActiveGroup(int index)
{
    if (index == active_ || index < 0 || index >= GroupCount())
        return;
    if (OnActiveGroupChanging && active_ >= 0)
        OnActiveGroupChanging(active_);
    active_ = index;
    if (OnActiveGroupShowing)
        OnActiveGroupShowing(index);
    stack_->setCurrentWidget(groups_[index].Control);
    for (int i = 0; i < GroupCount(); ++i) {
        groups_[i].Large->setChecked(i == index);
        groups_[i].Small->setChecked(i == index);
    }
    UpdateHeader();
    if (OnActiveGroupChanged)
        OnActiveGroupChanged(index);
}

std::string TB8NavBar::HeaderText() const
{
    return active_ >= 0 && active_ < GroupCount() ? NavBarHeaderText(groups_[active_].Caption) : std::string();
}

void TB8NavBar::UpdateHeader()
{
    QString text = ToQ(HeaderText());
    header_->setText(text);
    strip_->SetText(text);
}

void TB8NavBar::SetPaneWidth(int width)
{
    paneWidth_ = std::max(kStripWidth, width);
    if (!collapsed_)
        setFixedWidth(paneWidth_);
}

void TB8NavBar::SetCollapsed(bool value)
{
    if (value == collapsed_)
        return;
    collapsed_ = value;
    header_->setVisible(!value);
    content_->setVisible(!value);
    strip_->setVisible(value);
    setFixedWidth(value ? kStripWidth : paneWidth_);
    if (!value)
        QTimer::singleShot(0, this, [this] {
            if (!collapsed_ && OnPaneExpanded)
                OnPaneExpanded();
        });
}

void TB8NavBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void TB8NavBar::Relayout()
{
    // Large buttons while the page keeps room; the rest in the overflow row.
    int room = height() - kHeaderHeight - kSmallButtonSize - kPageRoom;
    int large = std::clamp(room / (kLargeButtonHeight + 1), 0, GroupCount());
    for (int i = 0; i < GroupCount(); ++i) {
        groups_[i].Large->setVisible(i < large);
        groups_[i].Small->setVisible(i >= large);
    }
}

int TB8NavBar::LargeButtonCount() const
{
    int n = 0;
    for (const Group& g : groups_)
        n += !g.Large->isHidden();
    return n;
}

int TB8NavBar::OverflowButtonCount() const
{
    int n = 0;
    for (const Group& g : groups_)
        n += !g.Small->isHidden();
    return n;
}
