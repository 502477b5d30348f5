#pragma once
// Helpers that fill a tool bar with buttons bound to actions: buttons are
// added, counted up to a number, set up by index (an action's button or a
// disabled separator) or freed. Indexes outside the bar do nothing.
class QAction;
class QToolBar;
class QToolButton;

enum TQSToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

QToolButton* AddToolButton(QToolBar* bar);
void AddToolButtons(QToolBar* bar, int count);
// Adds buttons until the bar has count of them.
void EnsureToolButtons(QToolBar* bar, int count);
void FreeToolButtons(QToolBar* bar);
void HideToolButtons(QToolBar* bar);
bool ToolButtonShown(QToolBar* bar, int index);
int ToolButtonCount(QToolBar* bar);
QToolButton* ToolButton(QToolBar* bar, int index);
// Hints only when the action's hint (its status tip) is not blank; width 10
// for separator styles and the bar's button width for the others.
void SetupToolButton(QToolBar* bar, int index, QAction* action, TQSToolButtonStyle style, bool grouped,
                     bool allowAllUp);
void SetupToolSeparator(QToolBar* bar, int index);
