/*
 * Drives the window base through its whole life, from Create through the show and after-shown
 * steps to close and Destroy, with a form and a controller that report their hooks as they run.
 * The reports go through the form's own Trace, so they land in gTrace between the numbered step
 * lines of the base, and the order can be compared as well as the presence. Message boxes end up
 * in gBoxes instead of on the screen. Create has to come before show, and the event loop must run
 * after show, because the after-shown step is posted.
 */
#include "shell/mainwindow/QAppMainForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "foundation/app/QAppServices.h"
#include "foundation/app/QConfigManager.h"
#include "foundation/app/QProcessGate.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "foundation/objects/QCDynamic.h"
#include "foundation/objects/QCQBESearch.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/tests/support/RunLoop.h"

using testsupport::RunLoop;

namespace {

std::vector<std::string> gTrace;
std::vector<std::string> gBoxes;

void Record(const std::string& text) { TQAppMainForm::Trace(text); }

// Answers a message box with OK at once and keeps its text. A real box would wait for a click and
// hang the test.
class BoxRecorder : public TQDialogService {
public:
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override {
        gBoxes.push_back(text);
        return TQMsgResult::OK;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

class RecordingControl : public TQAppControl {
public:
    ~RecordingControl() override { Record("app destroyed"); }
    void InitControlers() override { Record("app InitControlers"); }
    void BeforeAppFormBuilt() override { Record("app BeforeAppFormBuilt"); }
    void PrepareForAppShow() override {
        Record("app PrepareForAppShow");
        TQAppControl::PrepareForAppShow();
    }
    void AfterAppShown() override {
        Record("app AfterAppShown");
        TQAppControl::AfterAppShown();
    }
    // Reached through the base: TestForm::DoAfterShown calls its base, that leads to
    // AfterAppShown, and the base version of that calls this. SaveAppData hangs on CloseApp in the
    // same way, so the overrides in between must keep their base calls.
    void LoadAppData(bool) override { Record("app LoadAppData"); }
    void SaveAppData(bool, bool) override { Record("app SaveAppData"); }
    void CloseApp() override {
        Record("app CloseApp");
        TQAppControl::CloseApp();
    }
    // Counted and not traced, because the number of idle periods differs from run to run and would
    // spoil the exact comparison of the trace.
    void AppIdle() override {
        ++idles;
        TQAppControl::AppIdle();
    }
    static int idles;
};
int RecordingControl::idles = 0;

class InstalledClass : public TQAppMainFormClass {
public:
    std::string ProductName() const override { return "Brakon Test"; }
    bool SkipInstallCheck() const override { return true; }
};

class MissingClass : public TQAppMainFormClass {
public:
    std::string ProductName() const override { return "Brakon Test"; }
    // Leaving a text in error is what makes the start fail; the form then puts that text into its
    // message box.
    void StartupCheck(std::string& folder, std::string& error) const override {
        folder = "/nonexistent/brakon/";
        error = "Incomplete installation - please use the official installation program";
    }
};

class TestForm : public TQAppMainForm {
public:
    // Not owned, so the object must outlive the form. Null selects the class that skips the
    // installation check.
    const TQAppMainFormClass* cls = nullptr;
    uint32_t options = 0x2A0C | foIdleHandler;
    bool cancelClose = false;
    bool throwInShow = false;
    bool throwAfterShown = false;
    // Settings written by the show and after-shown steps, and how many
    // times the registry file had been written when the after-shown step ran.
    bool writeSettings = false;
    uint64_t writesAtAfterShown = 0;

    const TQAppMainFormClass& FormClass() const override {
        static const InstalledClass installed;
        return cls ? *cls : installed;
    }
    TQAppControl::CreateFn AppControlClass() override {
        return []() -> TQAppControl* { return new RecordingControl; };
    }
    uint32_t FormOptions() override { return options; }
    void DoOnCreate() override { Record("hook DoOnCreate"); }
    void DoInitApp() override {
        Record("hook DoInitApp");
        TQAppMainForm::DoInitApp();
    }
    void DoAddAppActions() override {
        Record("hook DoAddAppActions");
        if (throwInShow) throw std::runtime_error("show step failed");
    }
    // The base version is what calls DoBuildMenus, so the trace shows that hook right after this
    // one. DoBuildMenus itself stops at the report and builds no menus.
    void DoBuildStdCtrls() override {
        Record("hook DoBuildStdCtrls");
        TQAppMainForm::DoBuildStdCtrls();
    }
    void DoBuildMenus() override { Record("hook DoBuildMenus"); }
    void RegRestore() override {
        Record("hook RegRestore");
        if (writeSettings) WriteSetting("Restored", 1);
    }
    static void WriteSetting(const char* name, int value) {
        platform::Registry key;
        if (key.OpenKey("Software\\Brakon Test\\Main", true)) key.WriteInteger(name, value);
    }
    void DoAfterAppFormBuilt() override { Record("hook DoAfterAppFormBuilt"); }
    void DoBeforeAfterShown() override { Record("hook DoBeforeAfterShown"); }
    void DoAfterShown() override {
        Record("hook DoAfterShown");
        if (writeSettings) {
            WriteSetting("Shown", 1);
            writesAtAfterShown = platform::RegistryFileWrites();
        }
        // Thrown after the settings are written but before the base call, so in that case the
        // controller's AfterAppShown and LoadAppData do not run.
        if (throwAfterShown) throw std::runtime_error("after-shown step failed");
        TQAppMainForm::DoAfterShown();
    }
    // RegSave is called from the base version, so settings are saved at this point, after OnClose
    // has had its chance to cancel.
    void DoAppClose(TQCloseAction& action) override {
        Record("hook DoAppClose");
        TQAppMainForm::DoAppClose(action);
    }
    void RegSave() override { Record("hook RegSave"); }
    void DoBeforeDestroy() override { Record("hook DoBeforeDestroy"); }

protected:
    void OnShow() override { Record("hook OnShow"); }
    void OnClose(TQCloseAction& action) override {
        Record("hook OnClose");
        if (cancelClose) action = TQCloseAction::None;
    }
};

class MainForm : public ::testing::Test {
protected:
    void SetUp() override {
        std::string home = platform::NativePath(dir_ / "home");
        ::setenv("HOME", home.c_str(), 1);
        gTrace.clear();
        gBoxes.clear();
        RecordingControl::idles = 0;
        TQAppMainForm::SetTraceSink([](const std::string& text) { gTrace.push_back(text); });
        TQAppForms forms;
        forms.DialogService = [] { return std::make_unique<BoxRecorder>(); };
        InstallAppForms(std::move(forms));
    }
    void TearDown() override {
        // The sink goes first, so a controller released below no longer adds its lines to gTrace.
        TQAppMainForm::SetTraceSink(nullptr);
        InstallAppForms({});
        TQAppControl::ReleaseInstance();
        // With 0 the accessor looks for an existing instance without creating one, and deleting a
        // null pointer does nothing, so this also works after a test that has already cleaned up.
        delete TQControlerIO::AccessInstance(0);
        TQUniqueIDManager::ReleaseInstance();
    }
    // The trace from the first line that starts with the prefix.
    static std::vector<std::string> From(const std::string& prefix) {
        auto it = std::find_if(gTrace.begin(), gTrace.end(),
                               [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
        return {it, gTrace.end()};
    }
    static bool Traced(const std::string& text) {
        return std::find(gTrace.begin(), gTrace.end(), text) != gTrace.end();
    }

    testsupport::ScratchRegistry registry_;
    testsupport::TempDir dir_;
};

TEST_F(MainForm, StartAndCloseTrace) {
    auto form = std::make_unique<TestForm>();
    form->Create();
    form->show();
    RunLoop(100);
    EXPECT_TRUE(form->Shown());
    EXPECT_FALSE(TQProcessGate::Instance()->Running());
    form->close();
    // Destroy does the releasing, not the destructor: the checks that follow run while the form
    // object still exists, and AccessInstance(0) does not bring a singleton back.
    form->Destroy();
    // The controller and the singletons it releases are gone.
    EXPECT_EQ(TQAppControl::AccessInstance(0), nullptr);
    EXPECT_EQ(TQProcessGate::AccessInstance(0), nullptr);
    EXPECT_EQ(TQCursorManager::AccessInstance(0), nullptr);
    EXPECT_EQ(TQConfigManager::AccessInstance(0), nullptr);
    EXPECT_EQ(TQObserverManager::AccessInstance(0), nullptr);
    EXPECT_EQ(TQCControlerDynamicClasses::AccessInstance(0), nullptr);
    EXPECT_EQ(TQCControlerQBESearch::AccessInstance(0), nullptr);
    form.reset();

    // Numbered lines come from the base; those starting with hook or app come from the two classes
    // above and show which step called them. The numbers have gaps in this run, with create 6
    // followed by create 8 and closing starting at close 2. A new, moved or renamed step has to be
    // entered here.
    const std::vector<std::string> expected = {
        "create 1 startup check",
        "create 2 application controller",
        "create 3 title",
        "create 4 cursor manager and file locator",
        "create 5 gate",
        "create 6 controller bound",
        "create 8 gate display",
        "create 9 DoOnCreate",
        "hook DoOnCreate",
        "create end",
        "show 1 OnShow",
        "hook OnShow",
        "show 2 application title",
        "show 3 DoInitApp",
        "hook DoInitApp",
        "app InitControlers",
        "show 4 DoAddAppActions",
        "hook DoAddAppActions",
        "show 5 DoBuildStdCtrls",
        "hook DoBuildStdCtrls",
        "hook DoBuildMenus",
        "show 6 RegRestore",
        "hook RegRestore",
        "show 7 BeforeAppFormBuilt",
        "app BeforeAppFormBuilt",
        "show 8 DoAfterAppFormBuilt",
        "hook DoAfterAppFormBuilt",
        "show 9 PrepareForAppShow",
        "app PrepareForAppShow",
        "show 10 post after-shown",
        "show 11 shown",
        "after-shown 1 DoBeforeAfterShown",
        "hook DoBeforeAfterShown",
        "after-shown 1 DoAfterShown",
        "hook DoAfterShown",
        "app AfterAppShown",
        "app LoadAppData",
        "after-shown 2 gate ends",
        "after-shown 3 idle handler",
        "close 2 preparing",
        "close 3 OnClose",
        "hook OnClose",
        "close 4 DoAppClose",
        "hook DoAppClose",
        "hook RegSave",
        "close 5 CloseApp",
        "app CloseApp",
        "app SaveAppData",
        "close 6 gate reset",
        "before destruction",
        "hook DoBeforeDestroy",
        "destruction",
        "app destroyed",
        "release dialog controller",
        "release dynamic classes",
        "release query by example",
        "release cursor manager",
        "release observer manager",
        "release configuration manager",
        "release process gate",
        "destruction end",
    };
    EXPECT_EQ(gTrace, expected);
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(MainForm, ASecondShowEventDoesNotRepeatTheSequence) {
    TestForm form;
    form.Create();
    form.show();
    RunLoop(50);
    form.hide();
    // Emptied after the first show, so a line found below can only stem from the second one.
    gTrace.clear();
    form.show();
    RunLoop(50);
    EXPECT_FALSE(Traced("show 1 OnShow"));
    EXPECT_FALSE(Traced("after-shown 1 DoAfterShown"));
    form.Destroy();
}

TEST_F(MainForm, IdleStepRunsOncePerIdlePeriodAndOnlyWhenAsked) {
    for (bool withIdle : {true, false}) {
        gTrace.clear();
        RecordingControl::idles = 0;
        TestForm form;
        // The cast makes the complement a full 32-bit unsigned mask, so this one flag is cleared
        // and the rest of the word stays.
        if (!withIdle) form.options &= ~uint32_t(foIdleHandler);
        form.Create();
        form.show();
        RunLoop(1000);
        if (withIdle) {
            // A quiet second: a handful of idle periods, not a busy loop.
            std::printf("idle periods in a quiet second: %d\n", RecordingControl::idles);
            EXPECT_GE(RecordingControl::idles, 1);
            EXPECT_LE(RecordingControl::idles, 20);
        } else {
            EXPECT_EQ(RecordingControl::idles, 0);
            EXPECT_FALSE(Traced("after-shown 3 idle handler"));
        }
        form.Destroy();
    }
}

// What the start-up writes to the registry reaches its file in one rewrite:
// after the after-shown step, at the first idle period (or at the end of
// that step without the idle step). Read back, the file holds all of it.
TEST_F(MainForm, StartUpSettingsReachTheRegistryFileInOneRewrite) {
    for (bool withIdle : {true, false}) {
        SCOPED_TRACE(withIdle ? "with the idle step" : "without the idle step");
        // Starts each round from what the file holds, and the second round writes the same names
        // again.
        registry_.Reload();
        TestForm form;
        form.writeSettings = true;
        if (!withIdle) form.options &= ~uint32_t(foIdleHandler);
        form.Create();
        // Taken after Create and before show, so the differences below count just the writes
        // caused by the show and what follows it.
        const uint64_t before = platform::RegistryFileWrites();
        form.show();
        // RegRestore has already written Restored during show, yet the file count has not moved:
        // the write is being held back. The same holds for Shown, whose count is taken inside the
        // after-shown step.
        EXPECT_EQ(platform::RegistryFileWrites(), before);
        RunLoop(100);
        EXPECT_EQ(form.writesAtAfterShown, before);
        EXPECT_EQ(platform::RegistryFileWrites(), before + 1);
        // Drops what is in memory, so the values read below have to come from the file.
        registry_.Reload();
        platform::Registry key;
        ASSERT_TRUE(key.OpenKeyReadOnly("Software\\Brakon Test\\Main"));
        EXPECT_EQ(key.ReadInteger("Restored"), 1);
        EXPECT_EQ(key.ReadInteger("Shown"), 1);
        // Later changes are written as they are made.
        TestForm::WriteSetting("Later", 2);
        // Holding back has ended with the start: this single write reaches the file at once and
        // brings the count from before + 1 to before + 2.
        EXPECT_EQ(platform::RegistryFileWrites(), before + 2);
        form.Destroy();
    }
}

TEST_F(MainForm, CloseCancelledInOnCloseSavesNothing) {
    TestForm form;
    form.Create();
    form.show();
    RunLoop(50);
    // Set after the start, so the form comes up normally and the refusal concerns this close
    // alone.
    form.cancelClose = true;
    gTrace.clear();
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(Traced("hook RegSave"));
    EXPECT_FALSE(Traced("app CloseApp"));
    // The closing sequence still runs its last step after a refusal, while saving and CloseApp are
    // skipped.
    EXPECT_TRUE(Traced("close 6 gate reset"));
    form.Destroy();
}

TEST_F(MainForm, ExceptionsInShowAndAfterShownStillFinishTheirSteps) {
    {
        TestForm form;
        form.throwInShow = true;
        form.Create();
        form.show();
        RunLoop(50);
        // The form counts as shown although the sequence broke off at step 4; the exception ends
        // in a message box and does not leave show.
        EXPECT_TRUE(form.Shown());
        EXPECT_EQ(gBoxes, std::vector<std::string>{"show step failed"});
        // The sequence stopped at the failing step; the after-shown step was never posted.
        EXPECT_FALSE(Traced("show 5 DoBuildStdCtrls"));
        form.Destroy();
    }
    gBoxes.clear();
    gTrace.clear();
    {
        TestForm form;
        form.throwAfterShown = true;
        form.Create();
        form.show();
        RunLoop(100);
        EXPECT_EQ(gBoxes, std::vector<std::string>{"after-shown step failed"});
        // The gate's process ended and the idle handler is installed all the same.
        EXPECT_FALSE(TQProcessGate::Instance()->Running());
        EXPECT_TRUE(Traced("after-shown 3 idle handler"));
        // The first form never reached its after-shown step, where the idle handler is installed,
        // so these counts belong to the second form.
        EXPECT_GE(RecordingControl::idles, 1);
        form.Destroy();
    }
}

TEST_F(MainForm, FailedStartupCheckEndsWithANonZeroExitStatus) {
    // Declared before the form, which keeps a pointer to it, and therefore destroyed after it.
    MissingClass missing;
    TestForm form;
    form.cls = &missing;
    form.Create();
    EXPECT_TRUE(form.StartupFailed());
    EXPECT_FALSE(form.HasAppControl());
    ASSERT_EQ(gBoxes.size(), 1u);
    // The box text is the product name, then the words startup error, then the text from
    // StartupCheck in brackets.
    EXPECT_EQ(gBoxes[0], "Brakon Test startup error (Incomplete installation - please use the official "
                         "installation program)");
    // The application terminates as soon as its loop runs. The guard ends a
    // loop that would not; it goes with the test, since an exit() firing
    // later, outside exec(), would end every event loop after it at once.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    // 1 is the status of the failed start. If the guard had to end the loop after its five
    // seconds, exec would return 99 and the check would fail.
    EXPECT_EQ(QCoreApplication::exec(), 1);
    EXPECT_FALSE(form.isVisible());
    // Close and destruction skip their work.
    form.close();
    form.Destroy();
    // Two lines for the whole run: with no controller made, close and Destroy add nothing to the
    // trace.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"create 1 startup check", "create end (startup failed)"}));
}

TEST_F(MainForm, InstallationCheckNamesTheMissingFolder) {
    TQAppMainFormClass base;
    std::string folder = "/nonexistent/brakon/", error;
    // Just the beginning of the message is compared, since rfind with position 0 tests for a
    // prefix; what follows it is left open.
    base.CheckInstallation(folder, error);
    EXPECT_EQ(error.rfind("Incomplete installation - please use the official installation program", 0), 0u);
    folder = platform::NativePath(dir_.Path()) + "/";
    // error still holds the message of the call before. An existing folder must leave it empty, so
    // the check has to clear old text as well.
    base.CheckInstallation(folder, error);
    EXPECT_EQ(error, "");
    // Without a folder the source tree's data folder is found from the build.
    folder.clear();
    // folder is both input and output: passed in empty, it comes back filled with the folder that
    // was found.
    base.CheckInstallation(folder, error);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(folder.empty());
}

} // namespace
