/*
 * Fills a tool bar with reusable buttons addressed by index. Each button carries a dynamic
 * property as a mark; counting, lookup, hiding and freeing walk the bar's actions and skip widgets
 * without it, so other content of the bar takes no index. The bar holds a widget through an action
 * of its own, and showing or hiding goes through that holder action.
 */
#include "shell/widgets/QSToolbarHelpers.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

namespace {
const char* const kHelperButton = "brakonToolButton";
}

QToolButton* AddToolButton(QToolBar* bar)
{
    if (!bar)
        return nullptr;
    auto* button = new QToolButton(bar);
    button->setProperty(kHelperButton, true);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

void AddToolButtons(QToolBar* bar, int count)
{
    for (int i = 0; i < count; ++i)
        AddToolButton(bar);
}

int ToolButtonCount(QToolBar* bar)
{
    int n = 0;
    if (bar)
        for (QAction* a : bar->actions())
            if (QWidget* w = bar->widgetForAction(a); w && w->property(kHelperButton).toBool())
                ++n;
    return n;
}

// A bar with enough buttons is left alone: 3 wanted with 5 present gives -2, and the adding loop
// does not run.
void EnsureToolButtons(QToolBar* bar, int count)
{
    AddToolButtons(bar, count - ToolButtonCount(bar));
}

void FreeToolButtons(QToolBar* bar)
{
    if (!bar)
        return;
    // actions() returns a copy of the list, so removing entries does not disturb the loop.
    for (QAction* a : bar->actions())
        if (QWidget* w = bar->widgetForAction(a); w && w->property(kHelperButton).toBool()) {
            bar->removeAction(a);
            delete w;
        }
}

QToolButton* ToolButton(QToolBar* bar, int index)
{
    if (!bar || index < 0)
        return nullptr;
    int n = 0;
    for (QAction* a : bar->actions())
        if (QWidget* w = bar->widgetForAction(a); w && w->property(kHelperButton).toBool())
            if (n++ == index)
                return static_cast<QToolButton*>(w);
    return nullptr;
}

void SetupToolButton(QToolBar* bar, int index, QAction* action, TQSToolButtonStyle style, bool grouped,
                     bool allowAllUp)
{
    QToolButton* button = ToolButton(bar, index);
    if (!button)
        return;
    bool separator = style == tbsSeparator || style == tbsDivider;
    button->setDefaultAction(action);
    // Binding the action copies its tool tip and checkable state to the button, so both are
    // overridden only after it.
    button->setToolTip(action && !action->statusTip().trimmed().isEmpty() ? action->statusTip() : QString());
    button->setFixedWidth(separator ? 10 : bar->iconSize().width() + 8);
    button->setCheckable(style == tbsCheck);
    button->setAutoExclusive(grouped && !allowAllUp);
    button->setPopupMode(style == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    button->setVisible(true);
    // A reused button may have been hidden or made a separator, which left its holder action
    // invisible or disabled.
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == button) {
            a->setEnabled(true);
            a->setVisible(true);
        }
}

void SetupToolSeparator(QToolBar* bar, int index)
{
    QToolButton* button = ToolButton(bar, index);
    if (!button)
        return;
    button->setDefaultAction(nullptr);
    // Unbinding the action leaves the icon and text it had copied, so they are cleared here.
    button->setIcon(QIcon());
    button->setText(QString());
    button->setEnabled(false);
    button->setFixedWidth(10);
    // The bar keeps a button's enabled state in step with its holder action.
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == button) {
            a->setEnabled(false);
            a->setVisible(true);
        }
}

void HideToolButtons(QToolBar* bar)
{
    if (!bar)
        return;
    for (QAction* a : bar->actions())
        if (QWidget* w = bar->widgetForAction(a); w && w->property(kHelperButton).toBool())
            a->setVisible(false);
}

bool ToolButtonShown(QToolBar* bar, int index)
{
    QToolButton* button = ToolButton(bar, index);
    if (!button)
        return false;
    // The holder action is asked because the button's own isVisible is also false while the bar is
    // hidden.
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == button)
            return a->isVisible();
    return false;
}
