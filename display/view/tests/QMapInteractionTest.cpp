/*
 * Checks how mouse events are recognised as gestures and how modes and sub-modes are switched and
 * remembered. A model holds rules, a rule holds steps, and the manager compares the steps with its
 * history of recent events; a matching step may run a handler, make its rule current or end it.
 * The edge cases are rows of one table, run on separate fixtures: a row sets up rules, sends
 * events at chosen times and reads the handlers' log, the history and the current rule. Time comes
 * from a fake clock, which must be set before an event is handled.
 */
#include "display/view/QMapInteraction.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/view/QMOBaseMapper.h"
#include "display/view/tests/support/FakeClock.h"
#include "foundation/base/QSError.h"
#include "platform/gui/PaintBox32.h"

namespace {

constexpr uint8_t kLeft = 0, kRight = 1;
constexpr uint8_t kShift = platform::ssShift, kCtrl = platform::ssCtrl, kAlt = platform::ssAlt;

// A control that is not a map view.
class PlainControl : public platform::TControl {
public:
    // No widget stands behind this control; the tests use it just as the Sender of an event.
    QWidget* Widget() const override { return nullptr; }
};

// The parts refer to each other by address: logging handlers keep the fixture's address and the
// manager is given the model's. Once rules or models are added, the fixture must stay where it is
// and must not be copied, which is why rows receive it by reference.
struct InteractionFixture {
    FakeClock clock;
    TQMOBaseMapper view;
    PlainControl plain;
    TQManagerMapInteractionBase mgr;
    TQManagerInteractionModel model;
    std::vector<std::string> log;
    bool lastHandled = false;

    InteractionFixture() {
        // With the rectangle set next, 200 by 100 pixels show 2000 by 1000 map units, 10 units per
        // pixel both ways. Its top is greater than its bottom, so map y grows upwards.
        view.SetSize(200, 100);
        view.SetViewRect({0, 1000, 2000, 0}, false, false);
    }

    // A logging handler named for the log.
    TQInteractionHandler Logger(const std::string& name) {
        // An entry reads like "drag@103,100 n2": the event's position, then the history count
        // while the handler runs. That count is taken before a finished or aborted rule clears the
        // history. The name is captured by value, so a temporary string will do.
        return [this, name](TQMapEvent& e, TQMapEventHistory& h) {
            log.push_back(name + "@" + std::to_string(e.X) + "," + std::to_string(e.Y) + " n" +
                          std::to_string(h.Count));
        };
    }

    // Sends one event at the given time on the fake clock.
    TQMapEvent Send(uint8_t kind, uint8_t button, int32_t x, int32_t y, double atMs, uint8_t shift = 0,
                    uint8_t ignoreShift = 0, platform::TControl* sender = nullptr) {
        // The event is given no time of its own, so the clock has to be moved before HandleEvent;
        // the time limits are measured from these values.
        clock.SetMs(atMs);
        TQMapEvent e;
        e.Sender = sender ? sender : &view;
        e.Kind = kind;
        e.Button = button;
        e.Shift = shift;
        e.X = x;
        e.Y = y;
        mgr.HandleEvent(e, ignoreShift);
        // The manager sets Handled on the event it was passed, so the result is read back after
        // the call and kept for rows that ignore the returned copy.
        lastHandled = e.Handled;
        return e;
    }

    // Left button down, then left button up: a click rule with time limits on its first step.
    void AddClickRule(int32_t maxTime, int32_t minTime) {
        // The last argument is a mask of modes: bit 0 stands for mode 0, in which the manager
        // starts, and a rule for mode 1 needs 2u.
        auto* r = TQManagerMapInteractionBase::AddRule(model, "Click", 1u);
        // The two flags after the required shift keys say whether the step makes the rule current
        // and whether it ends it. Here both are false, so a button-down merely leaves the rule a
        // candidate. The limits sit on this step but govern the wait for the next one, and 0 means
        // no limit.
        r->AddStep(mekButtonDown, kLeft, 0, false, false, {}, kShift | kCtrl, {}, maxTime, minTime);
        r->AddStep(mekButtonUp, kLeft, 0, true, true, Logger("click"), kShift | kCtrl);
    }

    // Left button down, then moves that activate the rule; the up aborts it.
    void AddDragRule() {
        // The extra handler runs when the rule is current and an event no longer matches it.
        auto* r = TQManagerMapInteractionBase::AddRule(model, "Left-button Drag Panning", 1u, Logger("abort"));
        r->AddStep(mekButtonDown, kLeft, 0, false, false, {}, kShift | kCtrl);
        // As the last step does not end the rule, it matches again for each further move, and the
        // handler runs each time.
        r->AddStep(mekMove, kLeft, 0, true, false, Logger("drag"), kShift | kCtrl);
    }

    // The manager works on this very model, not on a copy: rows add rules after this call and they
    // still take effect.
    void UseModel() { mgr.AddModel(&model, true); }
};

struct InteractionRow {
    const char* name;
    std::function<void(InteractionFixture&)> run;
};

} // namespace

TEST(GestureEngine, EdgeCases) {
    // Rows build on one another only in what they explain, not in state. A row that fails an
    // ASSERT leaves its own function, and the loop goes on to the next row.
    const std::vector<InteractionRow> rows = {
        {"a move closer than the threshold to the down is dropped; one exactly 3 away is taken",
         [](InteractionFixture& f) {
             f.UseModel();
             f.AddDragRule();
             f.Send(mekButtonDown, kLeft, 100, 100, 0);
             ASSERT_EQ(f.mgr.GetHistory().Count, 1);
             EXPECT_EQ(f.mgr.GetHistory().Entry(1).EventCount, 2); // made with 1, raised by its own event
             // The distance is measured along the straight line. Adding the two axes would give 4
             // and let this move through.
             f.Send(mekMove, kLeft, 102, 102, 10); // 2.83 pixels
             EXPECT_EQ(f.mgr.GetHistory().Count, 1);
             // A dropped move does not overwrite the position of the button-down, so small jitters
             // cannot add up to a shifted starting point.
             EXPECT_EQ(f.mgr.GetHistory().Entry(1).X, 100);
             EXPECT_TRUE(f.log.empty());
             f.Send(mekMove, kLeft, 103, 100, 20); // exactly 3
             EXPECT_EQ(f.log, std::vector<std::string>{"drag@103,100 n2"});
             // The logging handler never touches Handled, so the true value comes from the manager
             // having run a handler.
             EXPECT_TRUE(f.lastHandled);
         }},
        {"the current model's threshold replaces 3",
         [](InteractionFixture& f) {
             f.model.MoveThreshold = 10;
             f.UseModel();
             f.AddDragRule();
             f.Send(mekButtonDown, kLeft, 0, 0, 0);
             // The straight distance is the root of 36 + 64, exactly 10. Taking the longer axis
             // alone would give 8 and drop the move.
             f.Send(mekMove, kLeft, 6, 8, 10); // 10: taken
             f.Send(mekButtonUp, kLeft, 6, 8, 20);
             f.Send(mekButtonDown, kLeft, 0, 0, 30);
             f.Send(mekMove, kLeft, 9, 0, 40); // 9: dropped
             // The up is already the third entry when the abort handler runs, hence n3. The second
             // drag logs nothing because its move was dropped.
             EXPECT_EQ(f.log, (std::vector<std::string>{"drag@6,8 n2", "abort@6,8 n3"}));
         }},
        {"without a model the threshold is 3",
         [](InteractionFixture& f) {
             // Events enter the history even with no model to search for rules.
             f.Send(mekButtonDown, kLeft, 0, 0, 0);
             f.Send(mekMove, kLeft, 2, 2, 10);
             EXPECT_EQ(f.mgr.GetHistory().Count, 1);
             f.Send(mekMove, kLeft, 0, 3, 10);
             EXPECT_EQ(f.mgr.GetHistory().Count, 2);
         }},
        {"MaxTime 300: an up after 300 ms matches",
         [](InteractionFixture& f) {
             f.UseModel();
             f.AddClickRule(300, 0);
             f.Send(mekButtonDown, kLeft, 5, 5, 1000);
             // 1300 - 1000 is exactly 300, so the upper limit is inclusive.
             f.Send(mekButtonUp, kLeft, 5, 5, 1300);
             EXPECT_EQ(f.log, std::vector<std::string>{"click@5,5 n2"});
             // The closing step ends the rule and empties the history, so the next gesture starts
             // from entry 1.
             EXPECT_EQ(f.mgr.GetCurrentRule(), nullptr);
             EXPECT_EQ(f.mgr.GetHistory().Count, 0);
         }},
        {"MaxTime 300: an up after 301 ms fails",
         [](InteractionFixture& f) {
             f.UseModel();
             f.AddClickRule(300, 0);
             f.Send(mekButtonDown, kLeft, 5, 5, 1000);
             f.Send(mekButtonUp, kLeft, 5, 5, 1301);
             EXPECT_TRUE(f.log.empty());
             EXPECT_FALSE(f.lastHandled);
         }},
        {"MinTime 300: an up after 299 ms fails, after 300 ms matches",
         [](InteractionFixture& f) {
             f.UseModel();
             f.AddClickRule(0, 300);
             f.Send(mekButtonDown, kLeft, 5, 5, 1000);
             // The early up fails and also clears the history. The second button-down therefore
             // becomes entry 1 again, and the later click logs n2 rather than n4.
             f.Send(mekButtonUp, kLeft, 5, 5, 1299);
             EXPECT_TRUE(f.log.empty());
             f.Send(mekButtonDown, kLeft, 5, 5, 2000);
             f.Send(mekButtonUp, kLeft, 5, 5, 2300);
             EXPECT_EQ(f.log, std::vector<std::string>{"click@5,5 n2"});
         }},
        {"once a rule is current its time limits no longer apply",
         [](InteractionFixture& f) {
             f.UseModel();
             auto* r = TQManagerMapInteractionBase::AddRule(f.model, "Quick drag", 1u);
             // The limit of 100 ms applies to the wait between this button-down and the first
             // move.
             r->AddStep(mekButtonDown, kLeft, 0, false, false, {}, 0, {}, 100, 0);
             r->AddStep(mekMove, kLeft, 0, true, false, f.Logger("drag"));
             f.Send(mekButtonDown, kLeft, 0, 0, 0);
             // After 50 ms the move is within the limit, so the rule becomes current here.
             f.Send(mekMove, kLeft, 10, 0, 50);
             f.Send(mekMove, kLeft, 20, 0, 5000); // 5 s after the down: the search would refuse it
             EXPECT_EQ(f.log, (std::vector<std::string>{"drag@10,0 n2", "drag@20,0 n2"}));
             EXPECT_EQ(f.mgr.GetCurrentRule(), r);
             // Consecutive moves share one entry. It was made with 1 and raised by both moves,
             // which gives 3.
             EXPECT_EQ(f.mgr.GetHistory().Entry(2).EventCount, 3);
         }},
        {"a button-up with no rule under way clears the history even with candidates",
         [](InteractionFixture& f) {
             f.UseModel();
             // The third step cannot be reached: the up in the middle does not make the rule
             // current, so it empties the history and the next button-down counts as a first step
             // again.
             auto* r = TQManagerMapInteractionBase::AddRule(f.model, "Down up down", 1u);
             r->AddStep(mekButtonDown, kLeft, 0, false, false);
             r->AddStep(mekButtonUp, kLeft, 0, false, false);
             r->AddStep(mekButtonDown, kLeft, 0, true, true, f.Logger("double"));
             f.Send(mekButtonDown, kLeft, 0, 0, 0);
             EXPECT_EQ(f.mgr.GetHistory().Count, 1); // a candidate keeps it
             f.Send(mekButtonUp, kLeft, 0, 0, 10);
             EXPECT_EQ(f.mgr.GetHistory().Count, 0);
             f.Send(mekButtonDown, kLeft, 0, 0, 20);
             EXPECT_TRUE(f.log.empty());
         }},
        {"a search with neither match nor candidate clears the history",
         [](InteractionFixture& f) {
             f.UseModel();
             f.AddDragRule();
             // The drag rule asks for the left button, so the right one leaves no candidate.
             f.Send(mekButtonDown, kRight, 0, 0, 0);
             EXPECT_EQ(f.mgr.GetHistory().Count, 0);
         }},
        {"an event meeting IgnoreShift leaves history, rule and Handled untouched",
         [](InteractionFixture& f) {
             f.UseModel();
             f.AddDragRule();
             f.Send(mekButtonDown, kLeft, 0, 0, 0);
             f.Send(mekMove, kLeft, 10, 0, 10);
             ASSERT_NE(f.mgr.GetCurrentRule(), nullptr);
             // This is a copy, so it keeps the old values for comparison while the manager goes on
             // working with its own history.
             const TQMapEventHistory before = f.mgr.GetHistory();
             f.clock.SetMs(20);
             TQMapEvent e;
             e.Sender = &f.view;
             e.Kind = mekButtonUp;
             e.Shift = kShift;
             // The event carries Shift but not Alt, so one key shared with the mask is enough to
             // skip it. Without the mask this button-up would abort the drag.
             f.mgr.HandleEvent(e, kShift | kAlt);
             EXPECT_FALSE(e.Handled);
             EXPECT_NE(f.mgr.GetCurrentRule(), nullptr);
             EXPECT_EQ(f.mgr.GetHistory().Count, before.Count);
             EXPECT_EQ(f.mgr.GetHistory().Entry(2).EventCount, before.Entry(2).EventCount);
             EXPECT_EQ(f.mgr.GetHistory().Entry(2).Time, before.Entry(2).Time);
         }},
        {"no model: only button-ups clear the history; the eleventh event on merges into entry 10",
         [](InteractionFixture& f) {
             // Kinds alternate and positions lie 10 pixels apart, so no event is dropped by the
             // threshold or merged with the one before it until the history is full.
             for (int i = 0; i < 12; ++i)
                 f.Send(i % 2 ? mekMove : mekButtonDown, kLeft, i * 10, 0, i);
             const TQMapEventHistory& h = f.mgr.GetHistory();
             ASSERT_EQ(h.Count, 10);
             EXPECT_EQ(h.Entry(10).Kind, mekMove); // the twelfth event's kind
             // The last turn has i = 11, so x is 110: a merged event replaces the entry's position
             // as well as its kind.
             EXPECT_EQ(h.Entry(10).X, 110);
             // Made with 1, then raised by the tenth, eleventh and twelfth events.
             EXPECT_EQ(h.Entry(10).EventCount, 4);
             EXPECT_EQ(h.Entry(9).EventCount, 2);
             f.Send(mekButtonUp, kLeft, 0, 0, 20);
             EXPECT_EQ(f.mgr.GetHistory().Count, 0);
         }},
        {"a matching step without a handler leaves Handled false",
         [](InteractionFixture& f) {
             f.UseModel();
             auto* r = TQManagerMapInteractionBase::AddRule(f.model, "Silent", 1u);
             r->AddStep(mekButtonDown, kLeft, 0, true, false);
             f.Send(mekButtonDown, kLeft, 0, 0, 0);
             EXPECT_EQ(f.mgr.GetCurrentRule(), r);
             // The step matched and made its rule current, but no handler ran, so other code still
             // sees the event as not handled.
             EXPECT_FALSE(f.lastHandled);
         }},
        {"the up no longer matches a drag: the abort handler ends it",
         [](InteractionFixture& f) {
             f.UseModel();
             f.AddDragRule();
             f.Send(mekButtonDown, kLeft, 0, 0, 0);
             f.Send(mekMove, kLeft, 10, 0, 10);
             f.Send(mekMove, kLeft, 20, 5, 20);
             f.Send(mekButtonUp, kLeft, 20, 5, 30);
             // Both drags report n2 because the second move merged into entry 2; the up then adds
             // entry 3.
             EXPECT_EQ(f.log, (std::vector<std::string>{"drag@10,0 n2", "drag@20,5 n2", "abort@20,5 n3"}));
             // Running the abort handler does not count as handling the event.
             EXPECT_FALSE(f.lastHandled);
             EXPECT_EQ(f.mgr.GetCurrentRule(), nullptr);
             EXPECT_EQ(f.mgr.GetHistory().Count, 0);
         }},
        {"entry 1 keeps the first event's position and the view rectangle",
         [](InteractionFixture& f) {
             f.UseModel();
             // The handler below writes to this local through a reference, so events for this rule
             // must be sent before the row returns.
             TQMapEventHistoryEntry first;
             auto* r = TQManagerMapInteractionBase::AddRule(f.model, "Drag", 1u);
             r->AddStep(mekButtonDown, kLeft, 0, false, false);
             r->AddStep(mekMove, kLeft, 0, true, false,
                        [&first](TQMapEvent&, TQMapEventHistory& h) { first = h.Entry(1); });
             f.Send(mekButtonDown, kLeft, 7, 8, 0);
             f.Send(mekMove, kLeft, 30, 40, 10);
             // The second move makes the handler copy entry 1 again, which shows that later moves
             // leave the first entry alone.
             f.Send(mekMove, kLeft, 50, 60, 20);
             EXPECT_EQ(first.X, 7);
             EXPECT_EQ(first.Y, 8);
             EXPECT_EQ(first.ViewRect, f.view.GetViewRect());
         }},
        {"map-only rules ignore senders that are not map views",
         [](InteractionFixture& f) {
             f.UseModel();
             f.AddClickRule(0, 0);
             f.Send(mekButtonDown, kLeft, 0, 0, 0, 0, 0, &f.plain);
             EXPECT_EQ(f.mgr.GetHistory().Count, 0);
             // Entry 1 can be read although the count is 0; its rectangle is still the empty
             // default.
             EXPECT_EQ(f.mgr.GetHistory().Entry(1).ViewRect, (TRect{})); // not filled
             // Rules made by AddRule apply to map views until this flag is cleared. With it off,
             // the same sender completes the click.
             f.model.Rules[0]->MapOnly = false;
             f.Send(mekButtonDown, kLeft, 0, 0, 0, 0, 0, &f.plain);
             f.Send(mekButtonUp, kLeft, 0, 0, 10, 0, 0, &f.plain);
             EXPECT_EQ(f.log, std::vector<std::string>{"click@0,0 n2"});
         }},
        {"the mode mask chooses the rules of the current mode",
         [](InteractionFixture& f) {
             f.UseModel();
             // The mask 2u has just bit 1 set, while the manager is still in mode 0.
             auto* r = TQManagerMapInteractionBase::AddRule(f.model, "Mode 1 only", 2u);
             r->AddStep(mekButtonDown, kLeft, 0, true, true, f.Logger("mode1"));
             f.Send(mekButtonDown, kLeft, 0, 0, 0);
             EXPECT_TRUE(f.log.empty());
         }},
        {"Shift and Ctrl: required, allowed and refused",
         [](InteractionFixture& f) {
             f.UseModel();
             auto* r = TQManagerMapInteractionBase::AddRule(f.model, "Ctrl click", 1u);
             // Ctrl is named twice: first as a key that must be held, then as one that may be
             // held. Shift is in neither list, so it refuses the step.
             r->AddStep(mekButtonDown, kLeft, kCtrl, true, true, f.Logger("ctrl"), kCtrl);
             f.Send(mekButtonDown, kLeft, 0, 0, 0);                // Ctrl missing
             f.Send(mekButtonDown, kLeft, 1, 0, 10, kCtrl | kShift); // Shift not allowed
             f.Send(mekButtonDown, kLeft, 2, 0, 20, kCtrl | kAlt | platform::ssLeft); // Alt, buttons ignored
             // The x positions 0, 1 and 2 tell which attempt got through. It logs n1 because the
             // two refused attempts left nothing in the history.
             EXPECT_EQ(f.log, std::vector<std::string>{"ctrl@2,0 n1"});
         }},
        {"a condition that answers false refuses the step",
         [](InteractionFixture& f) {
             f.UseModel();
             bool allow = false;
             auto* r = TQManagerMapInteractionBase::AddRule(f.model, "Allowed click", 1u);
             // The condition is asked while the step is compared and receives the history entry,
             // not the event. It reads allow through a reference, so changing the variable later
             // changes the answer.
             r->AddStep(mekButtonDown, kLeft, 0, false, false, {}, 0,
                        [&allow](const TQMapEventHistoryEntry& e) { return allow && e.Kind == mekButtonDown; });
             r->AddStep(mekButtonUp, kLeft, 0, true, true, f.Logger("up"));
             f.Send(mekButtonDown, kLeft, 0, 0, 0);
             // A refused first step leaves no candidate, so the button-down is not kept.
             EXPECT_EQ(f.mgr.GetHistory().Count, 0);
             allow = true;
             f.Send(mekButtonDown, kLeft, 0, 0, 10);
             f.Send(mekButtonUp, kLeft, 0, 0, 20);
             EXPECT_EQ(f.log, std::vector<std::string>{"up@0,0 n2"});
         }},
    };
    for (const InteractionRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row keeps history, rules and clock from leaking into the next
        // one.
        InteractionFixture f;
        row.run(f);
    }
}

TEST(GestureEngine, ElevenStepsAreRefused) {
    TQManagerInteractionModelRule rule;
    for (int i = 0; i < 10; ++i) rule.AddStep(mekMove, 0, 0, false, false);
    // A rule holds at most ten steps, the same number as the history has entries. The refused step
    // must leave the count at 10.
    EXPECT_THROW(rule.AddStep(mekMove, 0, 0, false, false), EQSError);
    EXPECT_EQ(rule.StepCount, 10);
}

TEST(GestureEngine, ElapsedMillisecondsOnDatesOfToday) {
    // Raw differences of such date-times are off by a fraction of a millisecond.
    for (int ms : {0, 1, 299, 300, 301, 86399999}) {
        // Date-times are counted in days, so milliseconds are divided by the 86400000 in a day. If
        // the result were cut off instead of rounded, 300 could come out as 299 and upset the
        // inclusive limits.
        const double a = FakeClock::kBaseDay + 12345 / 86400000.0;
        const double b = FakeClock::kBaseDay + (12345 + ms) / 86400000.0;
        EXPECT_EQ(ElapsedMilliseconds(a, b), ms);
        // The order of the two times does not matter; the result is not negative.
        EXPECT_EQ(ElapsedMilliseconds(b, a), ms);
    }
}

namespace {

// A manager whose mode 1 has three sub-modes and remembers them by key.
class ModesManager : public TQManagerMapInteractionBase {
public:
    std::vector<std::string> changes;
    int32_t GetModeCount() override { return 3; }
    // Mode 2 is within the mode count but not enabled, which lets the test tell the two checks
    // apart.
    bool IsModeEnabled(int32_t mode) override { return mode == 0 || mode == 1; }
    int32_t GetSubModeCount(int32_t mode) override { return mode == 1 ? 3 : 1; }
    // Mode 1 starts in sub-mode 1 rather than 0, so a default that was not applied would be
    // noticed.
    int32_t GetDefaultSubMode(int32_t mode) override { return mode == 1 ? 1 : 0; }
    int32_t GetRememberedSubModeMode() override { return 1; }
    void ModeChanged(int32_t o, int32_t n) override { changes.push_back("mode " + std::to_string(o) + ">" + std::to_string(n)); }
    void SubModeChanged(int32_t o, int32_t n) override { changes.push_back("sub " + std::to_string(o) + ">" + std::to_string(n)); }
};

} // namespace

TEST(GestureEngine, ModesSubModesAndCaptions) {
    TQManagerMapInteractionBase base;
    std::string text;
    base.GetCaption(0, 0, text);
    EXPECT_EQ(text, "Browsing [Browse]");
    base.GetCaption(1, 0, text);
    EXPECT_EQ(text, " [Unknown]");
    base.GetCursorName(0, text);
    EXPECT_EQ(text, "QMODEBROWSE");
    EXPECT_EQ(base.GetCurrentCursor(), 11);

    base.SetMode(1); // not enabled
    EXPECT_EQ(base.GetMode(), 0);
    // Sub-modes outside the range are ignored at both ends, not moved to the nearest valid one.
    base.SetSubMode(-1);
    base.SetSubMode(1); // beyond the one sub-mode
    EXPECT_EQ(base.GetSubMode(), 0);

    ModesManager m;
    // Mode 2 is refused silently: the list of changes below has no entry for it.
    m.SetMode(2);
    m.SetMode(1);
    // Entering mode 1 selects its default sub-mode without a call to SubModeChanged, so the list
    // holds just the mode change before "sub 1>2".
    EXPECT_EQ(m.GetSubMode(), 1);
    m.SetSubMode(2);
    EXPECT_EQ(m.changes, (std::vector<std::string>{"mode 0>1", "sub 1>2"}));
    EXPECT_EQ(m.GetRememberedSubMode(3), -1); // no key set: nothing remembered
}

TEST(GestureEngine, RememberedSubModesUseTheKeyTheReadUses) {
    struct KeyRow {
        uint8_t key;
        uint8_t readKey;
        int32_t expected;
    };
    // The low seven bits of the kind choose one of twelve entries, 0 to 11: 0x83 becomes 3 and is
    // stored, while 0x8C becomes 12 and is not. Reading masks the kind in the same way, so 3 and
    // 0x83 find the same entry.
    const std::vector<KeyRow> rows = {
        {3, 3, 2},
        {0x83, 3, 2},    // the kind's bit 7 is not part of the key
        {0x83, 0x83, 2},
        {11, 11, 2},     // the last entry
        {12, 12, -1},    // no entry for this kind: not stored
        {0x8C, 12, -1},
        {0xFF, 0x7F, -1},
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(int(row.key));
        ModesManager m;
        m.SetMode(1);
        // The key has to be set before SetSubMode, which stores the new sub-mode under it.
        m.RememberKey = row.key;
        m.SetSubMode(2);
        EXPECT_EQ(m.GetRememberedSubMode(row.readKey), row.expected);
        // The other entries must still be empty, so a store under the wrong key is caught. For
        // keys such as 12 or 0xFF nothing is skipped and the twelve entries are all checked.
        for (int k = 0; k < 12; ++k) {
            if (k == (row.key & 0x7F)) continue;
            EXPECT_EQ(m.GetRememberedSubMode(uint8_t(k)), -1) << k;
        }
    }
}
