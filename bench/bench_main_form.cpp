// The framework main window's start: creation, show and the after-shown step
// (controller, gate, cursor manager and the traced steps) beside creating,
// showing and painting a bare QMainWindow, each run to its first paint; the
// tear-down is not timed. Goal: the framework window within 1.5 times the
// bare one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>

#include <cstdlib>
#include <string>

#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "shell/mainwindow/QAppMainForm.h"

namespace {

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
    // The controller reads and writes its settings: never the user's.
    static const std::string registry = platform::NativePath(platform::TempFolder()) + "brakon-bench-registry.txt";
    platform::SetRegistryFile(registry);
}

class InstalledClass : public TQAppMainFormClass {
public:
    bool SkipInstallCheck() const override { return true; }
};

class BenchForm : public TQAppMainForm {
public:
    bool afterShown = false;
    const TQAppMainFormClass& FormClass() const override {
        static const InstalledClass cls;
        return cls;
    }
    TQAppControl::CreateFn AppControlClass() override {
        return []() -> TQAppControl* { return new TQAppControl; };
    }
    // The product's window: the main menu only, no tool or status bar.
    uint32_t StdControls() override { return 1; }
    void DoBeforeAfterShown() override { afterShown = true; }
};

void BM_FrameworkMainWindowStart(benchmark::State& state) {
    EnsureApp();
    for (auto _ : state) {
        auto* form = new BenchForm();
        form->Create();
        form->show();
        // The after-shown step paints the window at once.
        while (!form->afterShown) QApplication::processEvents();
        state.PauseTiming();
        form->close();
        form->Destroy();
        delete form;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameworkMainWindowStart)->Unit(benchmark::kMillisecond);

void BM_BareMainWindowShowAndPaint(benchmark::State& state) {
    EnsureApp();
    for (auto _ : state) {
        auto* window = new QMainWindow();
        window->show();
        QApplication::processEvents();
        window->repaint();
        state.PauseTiming();
        window->close();
        delete window;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareMainWindowShowAndPaint)->Unit(benchmark::kMillisecond);

} // namespace
