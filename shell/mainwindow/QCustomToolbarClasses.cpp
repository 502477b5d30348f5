/*
 * Keeps a user's tool bars as an item tree and carries it to and from the window's cool bar.
 * ApplyToCoolBar pairs containers with tool-bar bands, lets each container rebuild its bar from
 * its children, then orders the bands and lays them out. StoreLayout goes the other way and copies
 * positions, breaks and widths into the tree through the property setters. The two are linked by
 * the band pointers in MenuBand and in each container's Band, so StoreLayout has nothing to copy
 * until applying has set them.
 */
#include "shell/mainwindow/QCustomToolbarClasses.h"
#include "platform/gui/QtConvert.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "foundation/base/QCaptions.h"
#include "platform/core/CodePage.h"
#include "shell/actions/QActionControler.h"
#include "shell/mainwindow/QCoolBar.h"

namespace {

// Indexed by the enum value, so the names stand in the enum's order; GetPropertyString reads them
// by type_.
const TQEnumNames kSeperatorTypes{"stDivider", "stSeperator"};
const TQEnumNames kButtonStyles{"ctbsButton", "ctbsDropDown", "ctbsCheck"};

// A number property's value as a 16-bit integer (out-of-range values saturate).
int16_t ToInt16(long double value) {
    // NaN would pass through std::clamp unchanged and has no integer value, so it becomes 0 first.
    // Otherwise 40000 gives 32767 and -40000 gives -32768.
    if (std::isnan(value)) return 0;
    const long double rounded = std::nearbyint(value);
    return static_cast<int16_t>(std::clamp<long double>(rounded, INT16_MIN, INT16_MAX));
}

// The value as an enum index, rounded to the nearest whole number: 1.2 gives 1. NaN and values
// beyond a million either way give -1, which SetType and SetStyle refuse, and the bounds keep the
// cast to int defined.
int ToIndex(long double value) {
    if (std::isnan(value) || value < -1e6 || value > 1e6) return -1;
    return static_cast<int>(std::nearbyint(value));
}

// Stores the value and says whether it differed, so that the setters notify on a real change only.
// Both arguments must deduce the same T, so the callers convert to the field's type first.
template <class T>
bool Assign(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}

using platform::ToQ;

} // namespace

// ---- TQCTContainers ------------------------------------------------------------------

QC_DEFINE_CLASS(TQCTContainers, {
    .Name = "TQCTContainers",
    .Parent = &TQC::StaticClass,
    .Code = 180,
    .Caption = "Custom Toolbars",
    .ImageIndex = 66,
    .PersistentIDs = false,
    .Properties =
        {
            {"MBI", "Menu Bar Index", ptNumber, pstInt16, pfReadOnly},
            {"MBW", "Menu Bar Width", ptNumber, pstInt16, pfReadOnly},
            {"MBB", "Menu Bar Break", ptBoolean, pstTrueFalse, pfReadOnly},
        },
    .ChildClasses = std::vector<TQCClassRef>{&TQCTContainer::StaticClass},
})

long double TQCTContainers::GetPropertyNumber(int index) {
    switch (index) {
    case piMenuBarIndex: return MenuBarIndex;
    case piMenuBarWidth: return MenuBarWidth;
    default: return TQC::GetPropertyNumber(index);
    }
}

bool TQCTContainers::GetPropertyBoolean(int index) {
    return index == piMenuBarBreak ? MenuBarBreak : TQC::GetPropertyBoolean(index);
}

void TQCTContainers::SetPropertyNumber(int index, long double value) {
    bool changed = false;
    switch (index) {
    case piMenuBarIndex: changed = Assign(MenuBarIndex, ToInt16(value)); break;
    case piMenuBarWidth: changed = Assign(MenuBarWidth, ToInt16(value)); break;
    default: return TQC::SetPropertyNumber(index, value);
    }
    if (changed) Notify(this, cfValue, true);
}

void TQCTContainers::SetPropertyBoolean(int index, bool value) {
    if (index != piMenuBarBreak) return TQC::SetPropertyBoolean(index, value);
    if (Assign(MenuBarBreak, value)) Notify(this, cfValue, true);
}

TQCTContainer* TQCTContainers::Container(int index) const { return dynamic_cast<TQCTContainer*>(GetChild(index)); }

// The k-th container in tree order fills the k-th tool band; after that the saved indexes decide
// where the bands stand. Three containers and two tool bands make one bar more.
void TQCTContainers::ApplyToCoolBar(TQCoolBar* coolBar, QToolBar* standardBar, QToolBar* menuBar,
                                    TQActionControler* actions) {
    if (!coolBar) return;
    std::vector<TQCTContainer*> containers;
    for (int i = 0; i < GetChildCount(); ++i)
        if (TQCTContainer* c = Container(i)) containers.push_back(c);

    // Found first because toolBands leaves it out, so the menu's band is never filled by a
    // container or deleted as surplus.
    MenuBand = menuBar ? coolBar->FindBand(menuBar) : nullptr;
    const auto toolBands = [&] {
        std::vector<TQCoolBarBand*> bands;
        for (int i = 0; i < coolBar->BandCount(); ++i) {
            TQCoolBarBand* band = coolBar->Band(i);
            if (band->Control && band != MenuBand) bands.push_back(band);
        }
        return bands;
    };
    std::vector<TQCoolBarBand*> bands = toolBands();
    while (bands.size() < containers.size()) {
        coolBar->AddToolBar();
        // AddToolBar returns the bar and not its band, so the list is read again to pick up the
        // new band.
        bands = toolBands();
    }
    // One bar per container: surplus bars go from the last, the standard
    // tool bar stays.
    for (size_t i = bands.size(); i-- > 0 && bands.size() > containers.size();) {
        // With bars standard, A and B and one container, B and A go and the standard bar remains.
        // It also remains when there is no container, so the list can end longer than the
        // containers.
        if (bands[i]->Control == standardBar) continue;
        coolBar->DeleteBand(bands[i]);
        bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Runs before the sort, because the pairing goes by tree order. It sets each container's Band,
    // which the ordering below needs.
    for (size_t k = 0; k < bands.size() && k < containers.size(); ++k)
        containers[k]->ApplyToToolBar(bands[k], bands[k]->Control, actions);

    // Stable, so containers with equal indexes, such as several still at -1, keep their tree
    // order.
    std::stable_sort(containers.begin(), containers.end(),
                     [](const TQCTContainer* a, const TQCTContainer* b) { return a->ToolbarIndex < b->ToolbarIndex; });
    for (size_t k = 0; k < containers.size(); ++k) {
        TQCTContainer* c = containers[k];
        if (!c->Band) continue;
        // A saved index counts the menu's band too, while k counts tool bars only. With the menu
        // at 1 and bars saved at 0 and 2, k is 0 and 1 and the positions are 0 and 2, which leaves
        // place 1 to the menu.
        const int position = static_cast<int>(k) + (c->ToolbarIndex >= MenuBarIndex ? 1 : 0);
        coolBar->MoveBand(c->Band, position);
        c->Band->Break = c->ToolbarBreak;
        // Zero or the default -1 means no saved width, and the band keeps its own.
        if (c->ToolbarWidth > 0) c->Band->Width = c->ToolbarWidth;
    }
    if (MenuBand) {
        MenuBand->Break = MenuBarBreak;
        if (MenuBarWidth > 0) MenuBand->Width = MenuBarWidth;
    }
    // The changes so far are on the bands; this brings them to the window's tool bars.
    coolBar->Relayout();
}

// Positions are indexes among all bands, the menu's included, which is the form ApplyToCoolBar
// reads. The pfReadOnly mark in the property tables does not stop these writes, because the
// setters do not test it.
void TQCTContainers::StoreLayout(TQCoolBar* coolBar) {
    if (!coolBar) return;
    // The cool bar owns its bands, so the pointer is looked up in its list before it is read; one
    // that is not listed may belong to a deleted band.
    if (MenuBand && coolBar->IndexOfBand(MenuBand) >= 0) {
        SetPropertyNumber(piMenuBarIndex, coolBar->IndexOfBand(MenuBand));
        SetPropertyBoolean(piMenuBarBreak, MenuBand->Break);
        SetPropertyNumber(piMenuBarWidth, MenuBand->Width);
    }
    for (int i = 0; i < GetChildCount(); ++i) {
        TQCTContainer* c = Container(i);
        if (!c || !c->Band) continue;
        const int position = coolBar->IndexOfBand(c->Band);
        if (position < 0) continue;
        c->SetPropertyNumber(TQCTContainer::piToolbarIndex, position);
        c->SetPropertyBoolean(TQCTContainer::piToolbarBreak, c->Band->Break);
        c->SetPropertyNumber(TQCTContainer::piToolbarWidth, c->Band->Width);
    }
}

// ---- TQCTContainer -------------------------------------------------------------------

QC_DEFINE_CLASS(TQCTContainer, {
    .Name = "TQCTContainer",
    .Parent = &TQC::StaticClass,
    .Code = 181,
    .Caption = "Toolbar",
    .ImageIndex = 67,
    .PersistentIDs = false,
    .Properties =
        {
            {"TFB", "Flat Buttons", ptBoolean, pstTrueFalse},
            {"SHWC", "Show Captions", ptBoolean, pstTrueFalse},
            {"SHWI", "Show Images", ptBoolean, pstTrueFalse},
            {"TSH", "Show Hints", ptBoolean, pstTrueFalse},
            {"CAPB", "Captions Below", ptBoolean, pstTrueFalse},
            {"TBI", "Toolbar Index", ptNumber, pstInt16, pfReadOnly},
            {"TBW", "Toolbar Width", ptNumber, pstInt16, pfReadOnly},
            {"TBB", "Toolbar Break", ptBoolean, pstTrueFalse, pfReadOnly},
        },
    .ChildClasses = std::vector<TQCClassRef>{&TQCTSeperator::StaticClass, &TQCTButton::StaticClass},
})

long double TQCTContainer::GetPropertyNumber(int index) {
    switch (index) {
    case piToolbarIndex: return ToolbarIndex;
    case piToolbarWidth: return ToolbarWidth;
    default: return TQC::GetPropertyNumber(index);
    }
}

bool TQCTContainer::GetPropertyBoolean(int index) {
    switch (index) {
    case piFlatButtons: return FlatButtons;
    case piShowCaptions: return ShowCaptions;
    case piShowImages: return ShowImages;
    case piShowHints: return ShowHints;
    case piCaptionsBelow: return CaptionsBelow;
    case piToolbarBreak: return ToolbarBreak;
    default: return TQC::GetPropertyBoolean(index);
    }
}

void TQCTContainer::SetPropertyNumber(int index, long double value) {
    bool changed = false;
    switch (index) {
    case piToolbarIndex: changed = Assign(ToolbarIndex, ToInt16(value)); break;
    case piToolbarWidth: changed = Assign(ToolbarWidth, ToInt16(value)); break;
    default: return TQC::SetPropertyNumber(index, value);
    }
    if (changed) Notify(this, cfValue, true);
}

void TQCTContainer::SetPropertyBoolean(int index, bool value) {
    // Picks the flag first so that compare, store and notify are written once; an index of the
    // base class returns before the pointer is used.
    bool* field = nullptr;
    switch (index) {
    case piFlatButtons: field = &FlatButtons; break;
    case piShowCaptions: field = &ShowCaptions; break;
    case piShowImages: field = &ShowImages; break;
    case piShowHints: field = &ShowHints; break;
    case piCaptionsBelow: field = &CaptionsBelow; break;
    case piToolbarBreak: field = &ToolbarBreak; break;
    default: return TQC::SetPropertyBoolean(index, value);
    }
    if (Assign(*field, value)) Notify(this, cfValue, true);
}

void TQCTContainer::ApplyToToolBar(TQCoolBarBand* band, QToolBar* bar, TQActionControler* actions) {
    // Kept even when there is no bar, so that StoreLayout can find the band.
    Band = band;
    if (!bar) return;
    bar->clear();
    // Buttons and gaps of an earlier tree go with their actions.
    for (QWidget* old : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (old->objectName() == "customItem") delete old;
    const int buttonHeight = 22, buttonWidth = 23;
    bar->setIconSize(ShowImages ? QSize(16, 16) : QSize(0, 0));
    // Captions off wins and gives icons only, even with images off too. Captions without images
    // give text only, and with both on CaptionsBelow chooses between under and beside.
    Qt::ToolButtonStyle style = CaptionsBelow ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon;
    if (!ShowCaptions) style = Qt::ToolButtonIconOnly;
    else if (!ShowImages) style = Qt::ToolButtonTextOnly;
    bar->setToolButtonStyle(style);
    for (int i = 0; i < GetChildCount(); ++i) {
        TQCItem* child = GetChild(i);
        if (auto* sep = dynamic_cast<TQCTSeperator*>(child)) {
            // A divider draws a line; a separator is an empty gap.
            QAction* gap = sep->Type() == stDivider ? bar->addSeparator() : nullptr;
            QWidget* widget = gap ? bar->widgetForAction(gap) : nullptr;
            // Without a widget here are an stSeperator and a divider whose action has none in the
            // bar: both get a blank widget.
            if (!widget) {
                widget = new QWidget(bar);
                // The name marks the widget as made here; the next call finds it by that name and
                // deletes it.
                widget->setObjectName("customItem");
                bar->addWidget(widget);
            }
            widget->setFixedWidth(sep->Width());
            continue;
        }
        auto* def = dynamic_cast<TQCTButton*>(child);
        if (!def) continue;
        auto* button = new QToolButton(bar);
        button->setObjectName("customItem");
        button->setAutoRaise(FlatButtons);
        button->setToolButtonStyle(style);
        button->setMinimumSize(buttonWidth, buttonHeight);
        if (def->Style() == ctbsCheck) button->setCheckable(true);
        // A button whose action is not found is still added, with its caption but no action, hint
        // or menu.
        if (TQActionControlerAction* found = actions ? actions->FindAction(def->ActionStdName()) : nullptr;
            found && found->Action) {
            // setDefaultAction copies the action's text, icon and tool tip to the button, so the
            // hint and the caption are set after it.
            button->setDefaultAction(found->Action);
            button->setToolTip(ShowHints ? found->Action->toolTip() : QString());
            if (def->Style() == ctbsDropDown) {
                if (QMenu* menu = actions->FindPopupMenu(def->MenuStdName())) {
                    button->setMenu(menu);
                    button->setPopupMode(QToolButton::MenuButtonPopup);
                }
            }
        }
        button->setText(ToQ(def->Caption()));
        bar->addWidget(button);
    }
    bar->setFixedHeight(buttonHeight + (FlatButtons ? 2 : 4));
}

// ---- TQCTSeperator -------------------------------------------------------------------

QC_DEFINE_CLASS(TQCTSeperator, {
    .Name = "TQCTSeperator",
    .Parent = &TQCItem::StaticClass,
    .Code = 182,
    .Caption = "Seperator",
    .ImageIndex = 68,
    .PersistentIDs = false,
    .Properties =
        {
            {"SEPT", "Type", ptListIndex, pstUInt8},
            {"SEPW", "Width", ptNumber, pstInt16},
        },
})

long double TQCTSeperator::GetPropertyNumber(int index) {
    switch (index) {
    case piType: return type_;
    case piWidth: return width_;
    default: return TQCItem::GetPropertyNumber(index);
    }
}

std::string TQCTSeperator::GetPropertyString(int index) {
    if (index == piType) return kSeperatorTypes[type_];
    return TQCItem::GetPropertyString(index);
}

void TQCTSeperator::SetPropertyNumber(int index, long double value) {
    switch (index) {
    case piType: SetType(ToIndex(value)); break;
    case piWidth: SetWidth(ToInt16(value)); break;
    default: TQCItem::SetPropertyNumber(index, value);
    }
}

void TQCTSeperator::GetPropertyListItems(int index, TQStringList& list) {
    if (index != piType) return TQCItem::GetPropertyListItems(index, list);
    // A new type has to extend this range, the name list and the check in SetType together.
    FillEnumNames(list, kSeperatorTypes, stDivider, stSeperator);
}

void TQCTSeperator::SetType(int value) {
    // Out-of-range values, ToIndex's -1 among them, are ignored and leave the old type without a
    // notification.
    if (value < stDivider || value > stSeperator) return;
    if (Assign(type_, static_cast<TQCTSeperatorType>(value))) Notify(this, cfValue, true);
}

void TQCTSeperator::SetWidth(int value) {
    // Clamps before comparing: 2 is kept as 4 and 100 as 40, and setting 50 on a width of 40 sends
    // no notification.
    if (Assign(width_, static_cast<int16_t>(std::clamp(value, 4, 40)))) Notify(this, cfValue, true);
}

// ---- TQCTButton ----------------------------------------------------------------------

QC_DEFINE_CLASS(TQCTButton, {
    .Name = "TQCTButton",
    .Parent = &TQCItem::StaticClass,
    .Code = 183,
    .Caption = "Button",
    .ImageIndex = 69,
    .PersistentIDs = false,
    .Properties =
        {
            {"BUTC", "Button Caption", ptString, pstPlain},
            {"BUTS", "Button Style", ptListIndex, pstUInt8},
            {"BASN", "ActionStdName", ptString, pstPlain},
            {"BMSN", "MenuStdName", ptString, pstPlain},
        },
})

long double TQCTButton::GetPropertyNumber(int index) {
    return index == piStyle ? static_cast<long double>(style_) : TQCItem::GetPropertyNumber(index);
}

std::string TQCTButton::GetPropertyString(int index) {
    switch (index) {
    case piCaption: return caption_;
    case piStyle: return kButtonStyles[style_];
    case piActionName: return actionName_;
    case piMenuName: return menuName_;
    default: return TQCItem::GetPropertyString(index);
    }
}

void TQCTButton::SetPropertyNumber(int index, long double value) {
    if (index == piStyle) return SetStyle(ToIndex(value));
    TQCItem::SetPropertyNumber(index, value);
}

void TQCTButton::SetPropertyString(int index, const std::string& value) {
    switch (index) {
    case piCaption: SetCaption(value); break;
    case piActionName: SetActionStdName(value); break;
    case piMenuName: SetMenuStdName(value); break;
    default: TQCItem::SetPropertyString(index, value);
    }
}

void TQCTButton::GetPropertyListItems(int index, TQStringList& list) {
    if (index != piStyle) return TQCItem::GetPropertyListItems(index, list);
    FillEnumNames(list, kButtonStyles, ctbsButton, ctbsCheck);
}

void TQCTButton::SetCaption(const std::string& value) {
    if (Assign(caption_, value)) Notify(this, cfValue, true);
}

void TQCTButton::SetStyle(int value) {
    if (value < ctbsButton || value > ctbsCheck) return;
    if (Assign(style_, static_cast<TCTButtonStyle>(value))) Notify(this, cfValue, true);
}

void TQCTButton::SetActionStdName(const std::string& value) {
    // The name is stored unchecked and looked up when ApplyToToolBar builds the button, so the
    // action may be registered later than the name is set.
    if (Assign(actionName_, value)) Notify(this, cfValue, true);
}

void TQCTButton::SetMenuStdName(const std::string& value) {
    // Matters for the drop-down style only: ApplyToToolBar does not read it for the other styles.
    if (Assign(menuName_, value)) Notify(this, cfValue, true);
}
