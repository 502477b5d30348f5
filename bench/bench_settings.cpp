// Building, loading and applying the five setting trees (with 20 map grids)
// as every start does, beside reading as many values with QSettings.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <string>

#include "foundation/app/QAppControl.h"
#include "mapdata/trees/QMapGrids.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "shell/settings/B8ControlerSettings.h"

namespace {

// Times building and applying the setting trees against reading an equal number of integers
// through QSettings. The constructor prepares what both rows share: the application object, a
// registry file in the temporary folder, 20 map grids, and an ini file with one key per setting
// node counted. World() makes this once, on first use and before either timed loop, and the grids
// stay owned here while each TB8ControlerSettings only borrows them.
struct SettingsWorld {
    SettingsWorld() {
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps a reference to argc and uses argv for as long as it exists,
            // so both are static rather than locals of this constructor.
            static int argc = 1;
            static char name[] = "brakon_bench";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv); // lives for the run
        }
        // Set before any settings object is made, so that the saving below goes to this file.
        platform::SetRegistryFile(platform::NativePath(platform::TempFolder()) + "brakon-bench-settings.txt");
        TQAppControl::Instance();
        grids = NewItem<TB8MapGrids>(nullptr, 1, "Map Grids");
        for (int i = 0; i < 20; ++i)
            grids->AddChildOfClass(&TB8MapGrid::StaticClass())->SetDisplayName("Grid " + std::to_string(i));
        // A registry that holds every value, as after the first run.
        TB8ControlerSettings first;
        first.MapGridsRoot = grids.get();
        first.BuildTrees();
        first.SaveToRegistry();
        // Nodes that are not TB8SettingNode are walked over but not counted. The total decides how
        // many keys the ini file gets: 3 would give 300000 to 300002.
        for (TB8SettingTree* t : {first.Tree(0), first.Tree(1), first.Tree(2), first.Tree(3)})
            for (TQCFastTraveler w(t); !w.Done; w.Next())
                if (dynamic_cast<TB8SettingNode*>(w.Current)) ++values;
        const std::string ini = platform::NativePath(platform::TempFolder()) + "brakon-bench-settings.ini";
        QSettings settings(QString::fromStdString(ini), QSettings::IniFormat);
        for (int i = 0; i < values; ++i) settings.setValue("Settings/" + QString::number(300000 + i), i);
        settings.sync();
        iniFile = ini;
    }
    std::unique_ptr<TB8MapGrids> grids;
    int values = 0;
    std::string iniFile;
};

SettingsWorld& World() {
    static SettingsWorld world;
    return world;
}

void BM_SettingsBuildLoadApply(benchmark::State& state) {
    SettingsWorld& world = World();
    for (auto _ : state) {
        // The object is new in each iteration, so no tree built earlier is reused; the grids must
        // be set before BuildTrees, as in the constructor above.
        TB8ControlerSettings settings;
        settings.MapGridsRoot = world.grids.get();
        settings.BuildTrees();
        settings.ApplySettings();
        benchmark::DoNotOptimize(settings.GridColor);
    }
    state.counters["values"] = world.values;
}
BENCHMARK(BM_SettingsBuildLoadApply)->Unit(benchmark::kMillisecond);

void BM_QSettingsReadAsManyValues(benchmark::State& state) {
    SettingsWorld& world = World();
    for (auto _ : state) {
        // Opened inside the loop, so the cost of constructing QSettings counts along with the
        // reads.
        QSettings settings(QString::fromStdString(world.iniFile), QSettings::IniFormat);
        int sum = 0;
        for (int i = 0; i < world.values; ++i) sum += settings.value("Settings/" + QString::number(300000 + i)).toInt();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["values"] = world.values;
}
BENCHMARK(BM_QSettingsReadAsManyValues)->Unit(benchmark::kMillisecond);

} // namespace
