/*
 * Checks which files an autosave tick writes, when the timer ticks, and that ticks do not nest.
 * The fixture hands the controller two recording files through its lookup functions, and both
 * append their names to one shared log. Time comes from fake timers, so a test moves the clock
 * itself.
 */
#include "shell/clipboard/B8ControlerAutosave.h"

#include <gtest/gtest.h>

#include "foundation/app/QCursorManager.h"
#include "foundation/files/QFileIOManager.h"
#include "platform/gui/Timer.h"

namespace {

// A registered file that records its saves instead of writing (an
// unmodified file is not written, as for a real one).
class RecordingFile : public TQCFileIOManItem {
public:
    RecordingFile(std::vector<std::string>* log, std::string name)
        : TQCFileIOManItem(nullptr, nullptr), Log(log), Name(std::move(name)) {}
    // The modified flag stays set after a save here, so a test that needs another state must set
    // it.
    bool Save(bool force, bool) override {
        if (!GetModified() && !force) return false;
        Log->push_back(Name);
        if (OnSave) OnSave();
        return true;
    }
    std::vector<std::string>* Log;
    std::string Name;
    std::function<void()> OnSave;
};

class Autosave : public ::testing::Test {
protected:
    void SetUp() override {
        autosave = TB8ControlerAutosave::Instance();
        autosave->UserObjectsFile = [this] { return &objects; };
        autosave->UserIconsFile = [this] { return &icons; };
    }
    // Runs before the fixture's members are destroyed, as the controller's lookups point at them.
    void TearDown() override { TB8ControlerAutosave::ReleaseInstance(); }
    platform::TFakeTimers timers;
    std::vector<std::string> saved;
    RecordingFile objects{&saved, "objects"};
    RecordingFile icons{&saved, "icons"};
    TB8ControlerAutosave* autosave = nullptr;
};

// Tick returns whether anything was saved, and objects go before icons.
TEST_F(Autosave, TickTable) {
    struct Row {
        bool Enabled, SaveObjects, SaveIcons, ObjectsModified, IconsModified;
        std::vector<std::string> Saved;
    };
    const Row rows[] = {
        {true, true, true, true, true, {"objects", "icons"}},
        {true, true, true, false, false, {}},
        {false, true, true, true, true, {}},
        {true, false, true, true, true, {"icons"}},
        {true, true, false, true, true, {"objects"}},
        {true, false, true, true, false, {}},
        {true, true, true, false, true, {"icons"}},
    };
    for (const Row& row : rows) {
        saved.clear();
        autosave->Enabled = row.Enabled;
        autosave->SetSaveUserObjects(row.SaveObjects);
        autosave->SetSaveIcons(row.SaveIcons);
        objects.SetModified(row.ObjectsModified);
        icons.SetModified(row.IconsModified);
        EXPECT_EQ(autosave->Tick(), !row.Saved.empty());
        EXPECT_EQ(saved, row.Saved);
    }
}

TEST_F(Autosave, TheTimerTicksAtTheIntervalAndATickDuringASaveSavesNothing) {
    objects.SetModified(true);
    EXPECT_EQ(autosave->IntervalMs(), 600000u);
    // Minutes are held between 1 and 30: 0 gives 60000 ms, 15 passes as 900000, and 45 gives
    // 1800000.
    const std::pair<int, uint32_t> minutes[] = {{0, 60000}, {15, 900000}, {45, 1800000}};
    for (auto [m, ms] : minutes) {
        autosave->SetInterval(m);
        EXPECT_EQ(autosave->IntervalMs(), ms) << m;
    }
    autosave->SetInterval(1);
    // Starts true, so the false below proves that the inner tick ran and was turned away.
    bool nested = true;
    objects.OnSave = [&] { nested = autosave->Tick(); };
    timers.Advance(60000);
    EXPECT_EQ(saved, (std::vector<std::string>{"objects"}));
    EXPECT_FALSE(nested);
    // A cursor pushed for the save must have been popped again.
    EXPECT_TRUE(TQCursorManager::Instance()->Stack().empty());
}

} // namespace
