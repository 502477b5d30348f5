// The framework main window's start: creation, show and the after-shown step
// (controller, gate, cursor manager and the traced steps) beside creating,
// showing and painting a QMainWindow with the same menu bar (the four
// standard menus, the empty ones hidden as the framework hides them), each
// run to its first paint, in the same iterations; the tear-down is not
// timed. Goal: the framework window within 1.5 times the plain one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <chrono>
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

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What the framework builds for the product's window: File with the recent
// list and Exit, Edit, View and Help, the menus without items hidden.
QMainWindow* PlainWindowWithMenus() {
    auto* window = new QMainWindow();
    auto* bar = new QMenuBar(window);
    bar->setObjectName("MainMenu");
    QMenu* file = bar->addMenu("&File");
    file->addMenu("&Recent");
    file->addSeparator();
    QObject::connect(file->addAction("E&xit"), &QAction::triggered, window, [window] { window->close(); });
    for (const char* caption : {"&Edit", "&View", "&Help"}) bar->addMenu(caption);
    window->setMenuBar(bar);
    for (QMenu* menu : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        menu->menuAction()->setVisible(!menu->actions().isEmpty());
    return window;
}

// Each iteration starts both windows; the iteration time is the framework's.
void BM_FrameworkMainWindowStart(benchmark::State& state) {
    EnsureApp();
    double ours = 0, plain = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto* form = new BenchForm();
        form->Create();
        form->show();
        // The after-shown step paints the window at once.
        while (!form->afterShown) QApplication::processEvents();
        const double one = Seconds(start);
        form->close();
        form->Destroy();
        delete form;
        // What the tear-down posted is handled before the other window starts.
        QApplication::processEvents();

        start = std::chrono::steady_clock::now();
        QMainWindow* window = PlainWindowWithMenus();
        window->show();
        QApplication::processEvents();
        window->repaint();
        plain += Seconds(start);
        window->close();
        delete window;
        QApplication::processEvents();

        ours += one;
        state.SetIterationTime(one);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["ours_ms"] = 1000 * ours / n;
    state.counters["qmainwindow_menus_ms"] = 1000 * plain / n;
    state.counters["ratio"] = plain > 0 ? ours / plain : 0;
}
BENCHMARK(BM_FrameworkMainWindowStart)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
