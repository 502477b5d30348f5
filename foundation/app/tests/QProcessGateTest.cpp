/*
 * Exercises the process gate, the cursor manager and the configuration manager, which are
 * singletons that report through callbacks and hooks. The gate lets one process run at a time,
 * turns nested progress fractions into an overall percentage and shows the busy cursor through the
 * cursor manager. The Gate fixture records the status reports in calls_, which the tests compare
 * with the expected caption, position and text. Hooks are static and outlive the instances, so
 * they have to be cleared separately from the release.
 */
#include "foundation/base/QSError.h"
#include "foundation/app/QConfigManager.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QProcessGate.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct StatusCall {
    std::string caption;
    int position;
    std::string subText;
    bool operator==(const StatusCall&) const = default;
};

// Lets GoogleTest print readable values when a comparison of status calls fails.
std::ostream& operator<<(std::ostream& os, const StatusCall& c) {
    return os << "{" << c.caption << ", " << c.position << ", " << c.subText << "}";
}

class Gate : public ::testing::Test {
protected:
    void SetUp() override {
        gate_ = TQProcessGate::Instance();
        // The callback holds the fixture's address, so the gate must be released before the
        // fixture goes, which TearDown does.
        gate_->SetStatusCallback([this](TQProcessGate*, const std::string& c, int p, const std::string& s) {
            calls_.push_back({c, p, s});
        });
    }
    void TearDown() override {
        TQProcessGate::ReleaseInstance();
        TQCursorManager::ReleaseInstance();
        // Releasing the gate does not remove these hooks, and some of them refer to local
        // variables of a finished test.
        TQProcessGate::SetProcessMessagesHook(nullptr);
        TQProcessGate::SetMessageHook(nullptr);
    }
    TQProcessGate* gate_ = nullptr;
    std::vector<StatusCall> calls_;
};

TEST_F(Gate, AdmitsOneProcessAtATime) {
    std::vector<std::string> messages;
    TQProcessGate::SetMessageHook([&](const std::string& m) { messages.push_back(m); });
    EXPECT_EQ(gate_->StartProcess("Loading", false, crHourGlass, true), 1);
    EXPECT_EQ(TQCursorManager::ScreenCursor(), crHourGlass);
    // The last argument decides whether a refusal is also told to the user: here it is silent, two
    // calls further down it produces the message.
    EXPECT_EQ(gate_->StartProcess("Saving", false, crHourGlass, false), -1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(gate_->StartProcess("Saving", false, crHourGlass, true), -1);
    EXPECT_EQ(messages, std::vector<std::string>{"Please wait for Loading to finish."});
    EXPECT_EQ(gate_->ProcessName(), "Loading");
    gate_->EndProcess(false);
    EXPECT_FALSE(gate_->Running());
    EXPECT_EQ(TQCursorManager::ScreenCursor(), crDefault);
    // Process numbers count admitted starts only. The two refusals in between used none, so this
    // one is 2.
    EXPECT_EQ(gate_->StartProcess("Saving", true, crHourGlass, true), 2);
    EXPECT_EQ(calls_.back(), (StatusCall{"Saving (Press ESC to Cancel)", 0, ""}));
}

TEST_F(Gate, NestedProgressTable) {
    ASSERT_GT(gate_->StartProcess("Work", false, crHourGlass, false), 0);
    // Each step: an operation and the status it reports.
    gate_->Progress("a", 0.2, false);
    EXPECT_EQ(calls_.back(), (StatusCall{"#", 20, "a"}));
    gate_->BeginSubProgress("sub", 0.4); // 20 % .. 60 %
    EXPECT_EQ(calls_.back(), (StatusCall{"#", -1, "sub"}));
    // Ranges are stored as a flat list of start and end pairs in thousandths of a percent, with
    // the innermost pair last: 20 % is 20000, and 0.4 of the whole adds 40000.
    EXPECT_EQ(gate_->SubRanges(), (std::vector<int>{20000, 60000}));
    // A fraction now counts within the current range: 20 + 0.5 * 40 = 40.
    gate_->Progress("half", 0.5, false);
    EXPECT_EQ(calls_.back(), (StatusCall{"#", 40, "half"}));
    gate_->BeginSubProgress("inner", 0.5); // from 40 %, half of the 40-point range
    EXPECT_EQ(gate_->SubRanges(), (std::vector<int>{20000, 60000, 40000, 60000}));
    // Within the inner range, 40 + 0.25 * 20 = 45.
    gate_->Progress("x", 0.25, false);
    EXPECT_DOUBLE_EQ(gate_->Position(), 45);
    // A fraction of zero changes the text only; the position stays at 45 and does not fall back to
    // the start of the range. The negative value below moves nothing either.
    gate_->Progress("only text", 0, false);
    EXPECT_EQ(calls_.back(), (StatusCall{"#", 45, "only text"}));
    gate_->Progress("negative", -1, false);
    EXPECT_DOUBLE_EQ(gate_->Position(), 45);
    // Leaving a range reports -1 and an empty text, and the position stays where it was instead of
    // jumping to the end of the range.
    gate_->EndSubProgress();
    EXPECT_EQ(calls_.back(), (StatusCall{"#", -1, ""}));
    EXPECT_DOUBLE_EQ(gate_->Position(), 45);
    gate_->EndSubProgress();
    gate_->EndSubProgress(); // nothing left: harmless
    EXPECT_TRUE(gate_->SubRanges().empty());
    // With no range left, the fraction is measured against the whole again.
    gate_->Progress("top", 0.9, false);
    EXPECT_EQ(calls_.back(), (StatusCall{"#", 90, "top"}));
    gate_->EndProcess(true);
    EXPECT_EQ(calls_.back(), (StatusCall{"", 0, ""}));
}

TEST_F(Gate, FirstSubRangeFromZero) {
    ASSERT_GT(gate_->StartProcess("Work", false, crHourGlass, false), 0);
    gate_->BeginSubProgress("", 0.25);
    EXPECT_EQ(gate_->SubRanges(), (std::vector<int>{0, 25000}));
    gate_->BeginSubProgress("", 0.5);
    // The position is still 0, so the inner range starts there too and takes half of the outer
    // 25000.
    EXPECT_EQ(gate_->SubRanges(), (std::vector<int>{0, 25000, 0, 12500}));
}

TEST_F(Gate, IdleGateIgnoresProgress) {
    gate_->Progress("x", 0.5, true);
    gate_->BeginSubProgress("x", 0.5);
    gate_->EndSubProgress();
    gate_->EndProcess(false);
    // Without a running process none of the four calls may send a report.
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(gate_->Position(), 0);
}

TEST_F(Gate, EscapeCancelsOnlyCancellableProcesses) {
    gate_->EscapePressed();
    EXPECT_FALSE(gate_->CancelRequested());
    ASSERT_GT(gate_->StartProcess("Plain", false, crHourGlass, false), 0);
    gate_->EscapePressed();
    EXPECT_FALSE(gate_->CancelRequested());
    gate_->EndProcess(false);
    ASSERT_GT(gate_->StartProcess("Export", true, crHourGlass, false), 0);
    // Escape arrives while Progress processes the window's messages.
    TQProcessGate::SetProcessMessagesHook([this] { gate_->EscapePressed(); });
    // The last argument makes Progress process messages, which runs the hook and so delivers the
    // Escape key in the middle of the call.
    gate_->Progress("step", 0.1, true);
    EXPECT_TRUE(gate_->CancelRequested());
    gate_->EndProcess(false);
    ASSERT_GT(gate_->StartProcess("Next", true, crHourGlass, false), 0);
    // A cancel request belongs to one process and must not stop the next.
    EXPECT_FALSE(gate_->CancelRequested());
}

TEST_F(Gate, ReentryDuringMessageProcessing) {
    ASSERT_GT(gate_->StartProcess("Outer", false, crHourGlass, false), 0);
    int pumps = 0;
    int refused = 0;
    TQProcessGate::SetProcessMessagesHook([&] {
        ++pumps;
        // A handler tries to start another process and reports progress itself.
        refused = gate_->StartProcess("Inner", false, crHourGlass, false);
        gate_->Progress("from a handler", 0.7, true);
    });
    gate_->Progress("outer", 0.5, true);
    // The handler asks for message processing as well, so a count of 1 shows that Progress does
    // not enter it again from within a handler.
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(gate_->ProcessName(), "Outer");

    // A handler that ends the process: the caller's next calls do nothing.
    TQProcessGate::SetProcessMessagesHook([this] { gate_->EndProcess(false); });
    gate_->Progress("outer", 0.8, true);
    EXPECT_FALSE(gate_->Running());
    // The reports so far are counted so that the check below can tell that the calls after the end
    // added none.
    size_t n = calls_.size();
    gate_->Progress("after", 0.9, true);
    gate_->EndProcess(false);
    EXPECT_EQ(calls_.size(), n);
    EXPECT_EQ(TQCursorManager::ScreenCursor(), crDefault);
}

TEST_F(Gate, BindingCallbacksWhileRunningReportAtOnce) {
    ASSERT_GT(gate_->StartProcess("Run", false, crHourGlass, false), 0);
    gate_->Progress("", 0.335, false);
    std::vector<StatusCall> late;
    gate_->SetStatusCallback([&](TQProcessGate*, const std::string& c, int p, const std::string& s) {
        late.push_back({c, p, s});
    });
    // A callback bound during a run gets the present state at once, with 33.5 % rounded to 34.
    EXPECT_EQ(late, std::vector<StatusCall>{(StatusCall{"Run", 34, ""})});
    int progress = -1, position = -1;
    gate_->SetProgressCallback([&](TQProcessGate*, int p) { progress = p; });
    gate_->SetPositionCallback([&](TQProcessGate*, int p) { position = p; });
    EXPECT_EQ(progress, 34);
    EXPECT_EQ(position, 34);
}

TEST(Singletons, AccessFunctions) {
    EXPECT_EQ(TQProcessGate::AccessInstance(0), nullptr);
    TQProcessGate* gate = TQProcessGate::Instance();
    EXPECT_EQ(TQProcessGate::Instance(), gate);
    EXPECT_EQ(TQProcessGate::AccessInstance(0), gate);
    EXPECT_THROW(TQProcessGate::AccessInstance(3), EQSError);
    // Mode 2 only forgets the gate, so the test now owns it and deletes it itself.
    EXPECT_EQ(TQProcessGate::AccessInstance(2), nullptr);
    EXPECT_EQ(TQProcessGate::AccessInstance(0), nullptr);
    delete gate;

    struct Custom : TQConfigManager {};
    // The maker decides the concrete type of the first instance, and later Instance() calls keep
    // answering that object.
    TQConfigManager* config = TQConfigManager::AccessInstance(1, [] { return static_cast<TQConfigManager*>(new Custom); });
    EXPECT_NE(dynamic_cast<Custom*>(config), nullptr);
    EXPECT_EQ(TQConfigManager::Instance(), config);
    TQConfigManager::ReleaseInstance();
    EXPECT_EQ(TQConfigManager::AccessInstance(0), nullptr);
    EXPECT_THROW(TQCursorManager::AccessInstance(-1), EQSError);
}

TEST(CursorManager, StackOverTheScreenCursor) {
    std::vector<int> shown;
    TQCursorManager::SetScreenHook([&](int c) { shown.push_back(c); });
    TQCursorManager* cursors = TQCursorManager::Instance();
    cursors->PopCursor(); // empty: the default cursor, nothing else
    EXPECT_TRUE(cursors->Stack().empty());
    cursors->PushCursor(crHourGlass);
    cursors->PushCursor(13);
    // The stack holds the cursors to return to, not the one on show: 0 was covered by the
    // hourglass, -11, and that in turn by 13.
    EXPECT_EQ(cursors->Stack(), (std::vector<std::string>{"0", "-11"}));
    cursors->PopCursor();
    EXPECT_EQ(TQCursorManager::ScreenCursor(), crHourGlass);
    cursors->PushCursor(14);
    cursors->ResetCursors();
    EXPECT_TRUE(cursors->Stack().empty());
    // The pop from the empty stack shows 0, and the reset goes straight to 0 without stepping
    // through the hourglass below 14.
    EXPECT_EQ(shown, (std::vector<int>{0, -11, 13, -11, 14, 0}));

    std::vector<std::pair<std::string, int>> loaded;
    TQCursorManager::SetCursorLoader([&](const std::string& r, int n) { loaded.emplace_back(r, n); });
    cursors->RegisterCursors();
    // Fifteen cursors take the consecutive numbers 11 to 25.
    ASSERT_EQ(loaded.size(), 15u);
    EXPECT_EQ(loaded.front(), (std::pair<std::string, int>{"QMapZoomUpDn", 11}));
    EXPECT_EQ(loaded.back(), (std::pair<std::string, int>{"QMapEditGrabNE", 25}));
    // A cursor is left on the stack on purpose: the release has to bring the default back.
    cursors->PushCursor(12);
    TQCursorManager::ReleaseInstance();
    EXPECT_EQ(TQCursorManager::ScreenCursor(), crDefault);
    // Both hooks write into local vectors, so they must not outlive this test.
    TQCursorManager::SetScreenHook(nullptr);
    TQCursorManager::SetCursorLoader(nullptr);
}

TEST(ConfigManager, CallsOnChangeOnlyForANewId) {
    TQConfigManager config;
    EXPECT_EQ(config.ConfigId(), -1);
    std::vector<int> values;
    config.OnChange = [&](TQConfigManager* sender, int32_t v) {
        EXPECT_EQ(sender, &config);
        values.push_back(v);
    };
    config.SetConfig(-1, 5);
    config.SetConfig(3, 7);
    config.SetConfig(3, 8);
    config.SetConfig(4, 9);
    // The first call repeats the initial ID of -1, and the third repeats 3 with another value.
    // Neither is reported, as only a new ID counts.
    EXPECT_EQ(values, (std::vector<int>{7, 9}));
    EXPECT_EQ(config.ConfigId(), 4);
}

} // namespace
