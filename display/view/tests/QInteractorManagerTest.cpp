#include "display/view/QInteractorManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/base/QInterfaced.h"
#include "foundation/base/QSError.h"

namespace {

using Log = std::vector<std::string>;

// Writes what it receives into a shared log; handles events when told to.
class LoggingInteractor : public TQInterfacedObject, public IQMouseInteractor {
public:
    LoggingInteractor(std::string name, Log& log, bool handles) : name_(std::move(name)), log_(log), handles_(handles) {}
    void HandleMouseEvent(platform::TControl*, uint8_t kind, uint8_t button, uint8_t shift, int32_t x, int32_t y,
                          bool& handled) override {
        log_.push_back(name_ + ":" + std::to_string(kind) + "," + std::to_string(button) + "," +
                       std::to_string(shift) + "," + std::to_string(x) + "," + std::to_string(y) +
                       (handled ? ",in" : ""));
        if (handles_) handled = true;
    }

private:
    std::string name_;
    Log& log_;
    bool handles_;
};

// Registered, but offers no mouse interface.
class Deaf : public TQInterfacedObject {};

struct Fixture {
    Log log;
    TQInteractorManager mgr;
    std::shared_ptr<TQInterfacedObject> Make(const std::string& name, bool handles = false) {
        return std::make_shared<LoggingInteractor>(name, log, handles);
    }
};

struct Row {
    const char* name;
    std::function<void(Fixture&)> setup;
    std::function<bool(Fixture&)> event; // answers the wheel's Handled flag (false for the others)
    Log expected;
    bool handled = false;
};

bool Down(Fixture& f, uint8_t b, uint8_t s = 0) { return f.mgr.MouseDown(nullptr, b, s, 10, 20), false; }

} // namespace

TEST(InteractorManager, DispatchTable) {
    const std::vector<Row> rows = {
        {"order of registration is the order of priority",
         [](Fixture& f) {
             f.mgr.AddInteractor(f.Make("a"), -1);
             f.mgr.AddInteractor(f.Make("b"), -1);
         },
         [](Fixture& f) { return Down(f, 0, 1); }, {"a:0,0,1,10,20", "b:0,0,1,10,20"}},
        {"insertion at an index goes before later entries",
         [](Fixture& f) {
             f.mgr.AddInteractor(f.Make("a"), -1);
             EXPECT_EQ(f.mgr.AddInteractor(f.Make("b"), 0), 0);
         },
         [](Fixture& f) { return Down(f, 0); }, {"b:0,0,0,10,20", "a:0,0,0,10,20"}},
        {"a handling interactor hides the event from later ones",
         [](Fixture& f) {
             f.mgr.AddInteractor(f.Make("a", true), -1);
             f.mgr.AddInteractor(f.Make("b"), -1);
         },
         [](Fixture& f) { return f.mgr.MouseUp(nullptr, 1, 4, 3, 4), false; }, {"a:1,1,4,3,4"}},
        {"disabled manager dispatches nothing but still stores the button",
         [](Fixture& f) {
             f.mgr.AddInteractor(f.Make("a"), -1);
             f.mgr.SetEnabled(false);
             f.mgr.MouseDown(nullptr, 1, 0, 0, 0);
             f.mgr.SetEnabled(true);
         },
         [](Fixture& f) { return f.mgr.MouseMove(nullptr, 16, 7, 8), false; }, {"a:2,1,16,7,8"}},
        {"an interactor without the mouse interface keeps its place and hears nothing",
         [](Fixture& f) {
             f.mgr.AddInteractor(std::make_shared<Deaf>(), -1);
             f.mgr.AddInteractor(f.Make("b"), -1);
         },
         [](Fixture& f) { return Down(f, 2); }, {"b:0,2,0,10,20"}},
        {"double registration: removal takes the first entry only",
         [](Fixture& f) {
             auto a = f.Make("a");
             f.mgr.AddInteractor(a, -1);
             f.mgr.AddInteractor(f.Make("b"), -1);
             f.mgr.AddInteractor(a, -1);
             EXPECT_EQ(f.mgr.RemoveInteractor(a), 0);
             EXPECT_EQ(f.mgr.RemoveInteractor(f.Make("never")), -1);
         },
         [](Fixture& f) { return Down(f, 0); }, {"b:0,0,0,10,20", "a:0,0,0,10,20"}},
        {"move after a right-button down reports button 1, also after the up",
         [](Fixture& f) {
             f.mgr.AddInteractor(f.Make("a", true), -1);
             f.mgr.MouseDown(nullptr, 1, 0, 0, 0);
             f.mgr.MouseUp(nullptr, 1, 0, 0, 0);
             f.log.clear();
         },
         [](Fixture& f) { return f.mgr.MouseMove(nullptr, 0, 5, 6), false; }, {"a:2,1,0,5,6"}},
        {"move before any button reports button 0",
         [](Fixture& f) { f.mgr.AddInteractor(f.Make("a"), -1); },
         [](Fixture& f) { return f.mgr.MouseMove(nullptr, 0, 5, 6), false; }, {"a:2,0,0,5,6"}},
        {"double click reports button 0, no shift, (-1, -1)",
         [](Fixture& f) {
             f.mgr.AddInteractor(f.Make("a"), -1);
             f.mgr.MouseDown(nullptr, 2, 0, 0, 0);
             f.log.clear();
         },
         [](Fixture& f) { return f.mgr.DblClick(nullptr), false; }, {"a:4,0,0,-1,-1"}},
        {"mouse leave reports button 0, no shift, (-1, -1)",
         [](Fixture& f) { f.mgr.AddInteractor(f.Make("a"), -1); },
         [](Fixture& f) { return f.mgr.MouseLeave(nullptr), false; }, {"a:5,0,0,-1,-1"}},
        {"wheel up: button 2, the position as given, Handled back to the caller",
         [](Fixture& f) {
             f.mgr.AddInteractor(f.Make("a"), -1);
             f.mgr.AddInteractor(f.Make("b", true), -1);
             f.mgr.AddInteractor(f.Make("c"), -1);
         },
         [](Fixture& f) {
             bool handled = false;
             f.mgr.MouseWheelUp(nullptr, 4, {900, 800}, handled);
             return handled;
         },
         {"a:6,2,4,900,800", "b:6,2,4,900,800"}, true},
        {"wheel down with no interactors leaves Handled as the caller set it",
         [](Fixture&) {},
         [](Fixture& f) {
             bool handled = true;
             f.mgr.MouseWheelDown(nullptr, 0, {1, 2}, handled);
             return handled;
         },
         {}, true},
        {"wheel down on a disabled manager leaves Handled false",
         [](Fixture& f) {
             f.mgr.AddInteractor(f.Make("a", true), -1);
             f.mgr.SetEnabled(false);
         },
         [](Fixture& f) {
             bool handled = false;
             f.mgr.MouseWheelDown(nullptr, 0, {1, 2}, handled);
             return handled;
         },
         {}, false},
        {"replace: the entry keeps its place and takes the new interactor's mouse view",
         [](Fixture& f) {
             auto a = f.Make("a");
             auto deaf = std::make_shared<Deaf>();
             f.mgr.AddInteractor(deaf, -1);
             f.mgr.AddInteractor(a, -1);
             f.mgr.ReplaceInteractor(deaf, f.Make("x"));
             f.mgr.ReplaceInteractor(a, nullptr); // an empty new one changes nothing
         },
         [](Fixture& f) { return Down(f, 0); }, {"x:0,0,0,10,20", "a:0,0,0,10,20"}},
        {"cleared manager dispatches to nobody",
         [](Fixture& f) {
             f.mgr.AddInteractor(f.Make("a"), -1);
             f.mgr.ClearInteractors();
         },
         [](Fixture& f) { return Down(f, 0); }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        row.setup(f);
        const bool handled = row.event(f);
        EXPECT_EQ(f.log, row.expected);
        EXPECT_EQ(handled, row.handled);
    }
}

TEST(InteractorManager, AddingAnswersPositionsAndRefusesBadIndexes) {
    Fixture f;
    EXPECT_EQ(f.mgr.AddInteractor(nullptr, -1), -1);
    EXPECT_EQ(f.mgr.Count(), 0);
    EXPECT_EQ(f.mgr.AddInteractor(f.Make("a"), -1), 0);
    EXPECT_EQ(f.mgr.AddInteractor(f.Make("b"), -5), 1);
    EXPECT_EQ(f.mgr.AddInteractor(f.Make("c"), 2), 2); // at the end
    EXPECT_THROW(f.mgr.AddInteractor(f.Make("d"), 4), EQSError);
    EXPECT_EQ(f.mgr.Count(), 3);
}

TEST(InteractorManager, EntriesReleaseTheirReferences) {
    Fixture f;
    std::weak_ptr<TQInterfacedObject> watch;
    {
        auto a = f.Make("a");
        watch = a;
        f.mgr.AddInteractor(a, -1);
    }
    EXPECT_FALSE(watch.expired());
    f.mgr.ClearInteractors();
    EXPECT_TRUE(watch.expired());
}
