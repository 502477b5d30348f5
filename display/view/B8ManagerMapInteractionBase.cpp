/*
 * Keeps the list of click actions that other components register as extra Select sub-modes, and
 * announces mode and sub-mode changes on the message bus. An action's sub-mode number is its list
 * position plus kFirstActionSubMode, and captions, running and removal go by that sum. Removal
 * therefore has to renumber the current sub-mode along with the list.
 */
#include "display/view/B8ManagerMapInteractionBase.h"

#include "foundation/app/B8ControlerMsg.h"
#include "platform/gui/Menus.h"

TB8ManagerMapInteractionBase::~TB8ManagerMapInteractionBase() {
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

void TB8ManagerMapInteractionBase::ModeChanged(int32_t oldMode, int32_t newMode) {
    // The pair travels as a point: X is the old mode, Y the new one.
    TB8ControlerMsg::Instance()->PostPoint(this, {oldMode, newMode}, 0, {msgInteractionModeChanged});
}

void TB8ManagerMapInteractionBase::SubModeChanged(int32_t oldSubMode, int32_t newSubMode) {
    TB8ControlerMsg::Instance()->PostPoint(this, {oldSubMode, newSubMode}, 0, {msgInteractionSubModeChanged});
}

void TB8ManagerMapInteractionBase::GetSubModeCaption(int32_t mode, int32_t subMode, std::string& text) {
    if (mode != kSelectMode) {
        TQManagerMapInteractionBase::GetSubModeCaption(mode, subMode, text);
        return;
    }
    const int32_t i = subMode - kFirstActionSubMode;
    text = (i >= 0 && i < SelectActionCount()) ? SelectActions[i]->Caption : std::string();
}

void TB8ManagerMapInteractionBase::Deactivate() {
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    TQManagerMapInteractionBase::Deactivate();
}

void TB8ManagerMapInteractionBase::RunSelectAction(TQMapEvent& event, TQMapEventHistory& history) {
    const int32_t i = GetSubMode() - kFirstActionSubMode;
    // Sub-modes 0 to 4 give a negative index and run nothing here.
    if (i < 0 || i >= SelectActionCount()) return;
    // A copy: the callback may unregister its own action.
    const TQInteractionHandler callback = SelectActions[i]->Callback;
    if (callback) callback(event, history);
}

bool TB8ManagerMapInteractionBase::BuildContextMenu(platform::TMenuComponent* menu, bool clear) {
    if (clear) platform::TrimMenuItems(menu, 0);
    return false;
}

TB8RegisteredSelectAction* TB8ManagerMapInteractionBase::RegisterSelectAction(const void* owner,
                                                                              const std::string& caption,
                                                                              TQInteractionHandler callback) {
    auto action = std::make_unique<TB8RegisteredSelectAction>();
    action->Owner = owner;
    action->Caption = caption;
    action->Callback = std::move(callback);
    SelectActions.push_back(std::move(action));
    // The list holds unique_ptrs, so this pointer survives later registrations and becomes invalid
    // when the action is removed.
    return SelectActions.back().get();
}

void TB8ManagerMapInteractionBase::UnregisterSelectActions(const void* owner) {
    // The action now current, by its position before any removal.
    int32_t current = (Mode == kSelectMode) ? SubMode - kFirstActionSubMode : -1;
    int32_t removedBefore = 0;
    // Runs backwards so that erasing shifts only entries already visited.
    for (int32_t i = SelectActionCount() - 1; i >= 0; --i) {
        if (SelectActions[i]->Owner != owner) continue;
        if (i == current) {
            // Done before the erase, while the sub-mode number still refers to this action.
            SetSubMode(GetDefaultSubMode(kSelectMode));
            current = -1;
        } else if (current >= 0 && i < current) {
            ++removedBefore;
        }
        SelectActions.erase(SelectActions.begin() + i);
    }
    // The actions behind removed ones move down; the current one keeps
    // being the current one under its new number.
    if (current >= 0 && removedBefore > 0 && Mode == kSelectMode) {
        const int32_t old = SubMode;
        // Written directly because the action stays the same: with action 2 current as sub-mode 7,
        // removing action 0 makes it 6. The change is still announced.
        SubMode -= removedBefore;
        SubModeChanged(old, SubMode);
    }
}
