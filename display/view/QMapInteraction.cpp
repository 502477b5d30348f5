/*
 * Recognises mouse gestures by matching a short history of events against rules made of steps.
 * HandleEvent records an event, and while no rule is active Search looks for one whose steps fit
 * the history up to an activating step. From then on Advance feeds events to that rule alone,
 * until a final step, a mismatch or an ending button release clears CurrentRule and History. Modes
 * filter which rules are tried, and the current model supplies the rules. Models and rules must
 * outlive the gesture, since CurrentRule is a plain pointer.
 */
#include "display/view/QMapInteraction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "display/view/QMOBaseMapper.h"
#include "foundation/base/QSError.h"
#include "platform/gui/Clock.h"
#include "platform/gui/PaintBox32.h"

namespace {


// Null for a null sender as well as for a control that is no map view.
TQMOBaseMapper* AsMapView(platform::TControl* sender) { return dynamic_cast<TQMOBaseMapper*>(sender); }

// Control characters count as blanks. The unsigned cast keeps bytes above 127, as in UTF-8 text,
// from comparing as negative and being cut off.
std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

} // namespace

int32_t ElapsedMilliseconds(double a, double b) {
    // Each time is taken to its whole millisecond first: a date-time of
    // today holds a millisecond only to within a few ten-thousandths, and
    // truncating the raw difference would make 301 ms read as 300.
    const double ma = std::nearbyint(a * platform::kMSecsPerDay);
    const double mb = std::nearbyint(b * platform::kMSecsPerDay);
    const double d = std::fabs(ma - mb);
    // Written as a negated test so that NaN also yields the maximum. Times 25 days apart make
    // 2,160,000,000 ms, more than an int32_t holds, and are capped too. The order of the two times
    // does not matter.
    if (!(d < double(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(d);
}

// A required modifier must also be allowed: if Ctrl is required but not allowed, the step fails
// with the key down and with it up. Condition comes last, so it sees only entries whose modifiers,
// kind and button already fit.
bool TQInteractionRuleStep::Matches(const TQMapEventHistoryEntry& entry) const {
    if ((entry.Shift & platform::ssCtrl) && !CtrlAllowed) return false;
    if ((entry.Shift & platform::ssShift) && !ShiftAllowed) return false;
    if (CtrlRequired && !(entry.Shift & platform::ssCtrl)) return false;
    if (ShiftRequired && !(entry.Shift & platform::ssShift)) return false;
    if (Kind != entry.Kind || Button != entry.Button) return false;
    if (Condition && !Condition(entry)) return false;
    return true;
}

TQManagerInteractionModelRule& TQManagerInteractionModelRule::AddStep(uint8_t kind, uint8_t button,
                                                                      uint8_t requiredShift, bool activates,
                                                                      bool final, TQInteractionHandler handler,
                                                                      uint8_t allowedShift,
                                                                      TQInteractionCondition condition,
                                                                      int32_t maxTime, int32_t minTime) {
    // Thrown before StepCount moves, so a full rule stays as it was.
    if (StepCount >= kMaxSteps) throw EQSError("A gesture rule holds at most 10 steps (" + Name + ")");
    TQInteractionRuleStep& s = Steps[StepCount++];
    s = TQInteractionRuleStep{};
    s.Kind = kind;
    s.Button = button;
    s.CtrlRequired = (requiredShift & platform::ssCtrl) != 0;
    s.ShiftRequired = (requiredShift & platform::ssShift) != 0;
    s.CtrlAllowed = (allowedShift & platform::ssCtrl) != 0;
    s.ShiftAllowed = (allowedShift & platform::ssShift) != 0;
    s.Activates = activates;
    s.Final = final;
    s.Handler = std::move(handler);
    s.Condition = std::move(condition);
    s.MaxTime = maxTime;
    s.MinTime = minTime;
    return *this;
}

TQManagerInteractionModelRule* TQManagerInteractionModel::NewRule(const std::string& name) {
    auto rule = std::make_unique<TQManagerInteractionModelRule>();
    rule->Name = name;
    // Rules are held by pointer, so the address returned here stays good when the vector grows.
    Rules.push_back(std::move(rule));
    return Rules.back().get();
}

TQManagerMapInteractionBase::TQManagerMapInteractionBase() {
    RememberedSubModes.fill(-1);
    // A subclass's overrides are not reached during construction, so the modes set here are this
    // class's own defaults.
    InitModes();
}

void TQManagerMapInteractionBase::InitModes() {
    // Mode comes first because the default sub-mode depends on it. Both are set directly, without
    // the change hooks.
    Mode = GetDefaultMode();
    SubMode = GetDefaultSubMode(Mode);
}

TQManagerInteractionModelRule* TQManagerMapInteractionBase::AddRule(TQManagerInteractionModel& model,
                                                                    const std::string& name, uint32_t modeMask,
                                                                    TQInteractionHandler abort) {
    TQManagerInteractionModelRule* rule = model.NewRule(name);
    // Bit m admits mode m: a mask of 5 admits modes 0 and 2.
    rule->ModeMask = modeMask;
    rule->MapOnly = true;
    rule->Abort = std::move(abort);
    return rule;
}

TQManagerInteractionModel* TQManagerMapInteractionBase::CurrentModel() const {
    if (CurrentModelIdx < 0 || CurrentModelIdx >= static_cast<int32_t>(Models.size())) return nullptr;
    return Models[CurrentModelIdx];
}

void TQManagerMapInteractionBase::SetCurrentModel(int32_t index) {
    if (index == CurrentModelIdx) return;
    // The lower bound of -1 means no model. With three models an index of 7 becomes 2; with none
    // the upper bound is -1 as well.
    CurrentModelIdx = std::clamp(index, -1, static_cast<int32_t>(Models.size()) - 1);
}

int32_t TQManagerMapInteractionBase::AddModel(TQManagerInteractionModel* model, bool makeCurrent) {
    Models.push_back(model);
    const int32_t index = static_cast<int32_t>(Models.size()) - 1;
    if (makeCurrent) SetCurrentModel(index);
    return index;
}

int32_t TQManagerMapInteractionBase::GetRememberedSubMode(uint8_t key) const {
    // The top bit is ignored, so 0x85 and 0x05 read the same entry.
    const uint8_t k = key & 0x7F;
    // Keys are map-object kinds; one without an entry remembers nothing.
    if (k >= kRememberedCount) return -1;
    return RememberedSubModes[k];
}

void TQManagerMapInteractionBase::SetMode(int32_t mode) {
    if (mode == Mode || !IsModeEnabled(mode)) return;
    const int32_t old = Mode;
    Mode = mode;
    // The sub-mode is reset before the hook runs, so ModeChanged sees a matching pair.
    // SubModeChanged is not called for this reset.
    SubMode = GetDefaultSubMode(mode);
    ModeChanged(old, mode);
}

void TQManagerMapInteractionBase::SetSubMode(int32_t subMode) {
    if (subMode == SubMode || subMode < 0 || subMode >= GetSubModeCount(Mode)) return;
    const int32_t old = SubMode;
    SubMode = subMode;
    SubModeChanged(old, subMode);
    // A choice is remembered only in the one mode that remembers, and only while a key is set; key
    // 0 stands for none.
    if (GetRememberedSubModeMode() == Mode && RememberKey != 0) {
        // Stored under the key the read uses; a kind without an entry is not stored.
        const uint8_t k = RememberKey & 0x7F;
        if (k < kRememberedCount) RememberedSubModes[k] = subMode;
    }
}

void TQManagerMapInteractionBase::GetModeCaption(int32_t mode, std::string& text) {
    text = mode == 0 ? "Browsing" : "";
}

void TQManagerMapInteractionBase::GetSubModeCaption(int32_t mode, int32_t subMode, std::string& text) {
    text = mode == 0 ? "Browse" : "Unknown";
}

void TQManagerMapInteractionBase::GetCaption(int32_t mode, int32_t subMode, std::string& text) {
    GetModeCaption(mode, text);
    std::string sub;
    GetSubModeCaption(mode, subMode, sub);
    // Mode 0 gives "Browsing [Browse]". Trimming serves the test alone; the sub-caption is added
    // as it came.
    if (!TrimBlanks(sub).empty()) text += " [" + sub + "]";
}

void TQManagerMapInteractionBase::HandleEvent(TQMapEvent& event, uint8_t ignoreShift) {
    // Leaves before any state changes, so an ignored event neither advances nor breaks a gesture.
    if (event.Shift & ignoreShift) return;
    TQManagerInteractionModel* model = CurrentModel();
    const int32_t threshold = model ? model->MoveThreshold : 3;
    // Keeps a slight tremor after the first event from counting as a move. With a threshold of 3,
    // going from (100, 100) to (102, 101) is 2.24 and is dropped, while (103, 100) passes. Dropped
    // moves leave the stored position alone, so small steps add up.
    if (!CurrentRule && History.Count == 1 && event.Kind == mekMove) {
        const TQMapEventHistoryEntry& e = History.Entry(1);
        const double d = std::hypot(double(event.X) - e.X, double(event.Y) - e.Y);
        if (d < threshold) return;
    }
    bool finished = event.Kind == mekButtonUp;
    bool noCandidate = false;

    // Consecutive events of one kind share an entry, so a long drag is a single step. At full
    // capacity the last entry is reused.
    if (History.Count < TQMapEventHistory::kCapacity &&
        (History.Count == 0 || History.Entry(History.Count).Kind != event.Kind)) {
        ++History.Count;
        TQMapEventHistoryEntry& e = History.Entry(History.Count);
        e.EventCount = 1;
        if (TQMOBaseMapper* view = AsMapView(event.Sender)) e.ViewRect = view->GetViewRect();
    }
    {
        TQMapEventHistoryEntry& e = History.Entry(History.Count);
        // Refreshed on repeats too, so an entry's time is that of its latest event.
        e.Time = platform::Now();
        e.Kind = event.Kind;
        e.Button = event.Button;
        e.Shift = event.Shift;
    }

    if (CurrentRule) {
        Advance(event, finished);
    } else if (model) {
        CurrentRule = Search(*model, Mode, event, noCandidate);
        // The event that activates a rule also runs that step's handler. Handlers of earlier steps
        // are not called.
        if (CurrentRule) Advance(event, finished);
    }

    // With no rule left that could still fit, the history is emptied so that the next event starts
    // a new gesture.
    if (noCandidate || finished) {
        History.Count = 0;
    } else {
        TQMapEventHistoryEntry& e = History.Entry(History.Count);
        ++e.EventCount;
        // Stored after the rule has run, so on a repeated kind a handler can compare the event
        // with the previous position.
        e.X = event.X;
        e.Y = event.Y;
    }
    if (finished) CurrentRule = nullptr;
}

TQManagerInteractionModelRule* TQManagerMapInteractionBase::Search(TQManagerInteractionModel& model, int32_t mode,
                                                                   const TQMapEvent& event, bool& noCandidate) {
    // Stays true unless a rule matches or could still match with more events. Rules are tried in
    // the order they were added and the first match wins, so their order is their priority.
    noCandidate = true;
    const bool fromMap = AsMapView(event.Sender) != nullptr;
    for (const auto& rule : model.Rules) {
        if (rule->MapOnly && !fromMap) continue;
        // Modes 0 to 30: bit 31 is the sign of the mask as first defined.
        if (mode < 0 || mode > 30 || ((rule->ModeMask >> mode) & 1u) == 0) continue;
        bool candidate = false;
        if (TestRule(*rule, candidate)) {
            noCandidate = false;
            return rule.get();
        }
        if (candidate) noCandidate = false;
    }
    return nullptr;
}

// Replays the whole history from step 1. True means an activating step was reached; candidate
// means all entries fit so far and steps remain.
bool TQManagerMapInteractionBase::TestRule(const TQManagerInteractionModelRule& rule, bool& candidate) const {
    candidate = false;
    if (History.Count == 0) return false;
    for (int32_t i = 1; i <= History.Count; ++i) {
        if (i > rule.StepCount) return false;
        const TQInteractionRuleStep& step = rule.Step(i);
        if (!step.Matches(History.Entry(i))) return false;
        if (i > 1) {
            const TQInteractionRuleStep& prev = rule.Step(i - 1);
            const int32_t elapsed = ElapsedMilliseconds(History.Entry(i - 1).Time, History.Entry(i).Time);
            // The limits belong to the earlier step: with a MaxTime of 300 a gap of 300 ms passes
            // and 301 fails. Zero or less means no limit.
            if (prev.MaxTime > 0 && elapsed > prev.MaxTime) return false;
            if (prev.MinTime > 0 && elapsed < prev.MinTime) return false;
        }
        if (step.Activates) return true;
        if (i == History.Count) candidate = i < rule.StepCount;
    }
    return false;
}

void TQManagerMapInteractionBase::Advance(TQMapEvent& event, bool& finished) {
    // Overrides the caller's guess: a matching step's Final flag decides, so a rule can go on past
    // a button release. A mismatch, or more entries than steps, ends the gesture through Abort,
    // which does not mark the event as handled.
    finished = true;
    TQManagerInteractionModelRule* rule = CurrentRule;
    const int32_t n = History.Count;
    if (n >= 1 && n <= rule->StepCount && rule->Step(n).Matches(History.Entry(n))) {
        const TQInteractionRuleStep& step = rule->Step(n);
        if (step.Handler) {
            step.Handler(event, History);
            event.Handled = true;
        }
        finished = step.Final;
    } else if (rule->Abort) {
        rule->Abort(event, History);
    }
}

void TQGestureMouseInteractor::HandleMouseEvent(platform::TControl* sender, uint8_t kind, uint8_t button,
                                                uint8_t shift, int32_t x, int32_t y, bool& handled) {
    TQMapEvent e;
    e.Sender = sender;
    e.Kind = kind;
    e.Button = button;
    e.Shift = shift;
    e.X = x;
    e.Y = y;
    // The 0 means no modifier makes the manager skip an event.
    Manager.HandleEvent(e, 0);
    handled = e.Handled;
}
