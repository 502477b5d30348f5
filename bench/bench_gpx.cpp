// GPX: writing and reading a track of 100,000 fixes, beside gpsbabel
// reading and writing the same file (goal: ours in under half its time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exchange/gpx/B8ControlerGPXConverter.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/trees/B8GpsData.h"

namespace {

constexpr int kFixes = 100000;

const std::string& Folder()
{
    static const std::string folder = [] {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable local; the static
        // keeps one folder for the whole run.
        std::string pattern = (std::filesystem::temp_directory_path() / "brakon_gpx_XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()) ? pattern : std::string());
    }();
    return folder;
}

// Built on the first call and then shared: the write benchmark and TrackFile both export this same
// folder.
TB8GpsQMOProxyFolder& Track()
{
    static std::unique_ptr<TB8GpsQMOProxyFolder> folder = [] {
        auto f = NewItem<TB8GpsQMOProxyFolder>();
        auto* node = static_cast<TB8GpsQMOProxy*>(f->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
        node->EnsureCapacity(kFixes);
        for (int i = 0; i < kFixes; ++i) {
            TB8GpsPointRecord r;
            r.Latitude = -41.0 - i * 1e-5;
            r.Longitude = 174.0 + i * 1e-5;
            r.Altitude = float(i % 1000);
            // One second per fix, as a fraction of a day: the last fix is 99,999 s after the
            // first, about 1.16 days, so the times run past midnight.
            r.Time = 46000.0 + i / 86400.0;
            node->AddPoint(r, "", false);
        }
        node->SetDataKind(gdkTrack);
        return f;
    }();
    return *folder;
}

// Written once, so our reader and gpsbabel are given the same file.
const std::string& TrackFile()
{
    static const std::string file = [] {
        TB8GPXExportSettings settings;
        settings.FileName = Folder() + "/track.gpx";
        TB8ControlerGPXConverter::Instance()->WriteGPXFile(&Track(), settings);
        return settings.FileName;
    }();
    return file;
}

void BM_GPXWriteTrack(benchmark::State& state)
{
    TB8GPXExportSettings settings;
    // A name of its own keeps this benchmark from overwriting the input of the reading ones.
    settings.FileName = Folder() + "/written.gpx";
    // Builds the track before the clock starts; otherwise the first iteration would pay for adding
    // 100,000 points.
    Track();
    for (auto _ : state)
        if (!TB8ControlerGPXConverter::Instance()->WriteGPXFile(&Track(), settings))
            state.SkipWithError("write failed");
    state.counters["fixes"] = kFixes;
}
BENCHMARK(BM_GPXWriteTrack)->Unit(benchmark::kMillisecond);

void BM_GPXReadTrack(benchmark::State& state)
{
    const std::string& file = TrackFile();
    for (auto _ : state) {
        // A fresh folder each time, so no iteration starts with the fixes of the one before.
        // Creating and freeing it is part of the measured time.
        auto folder = NewItem<TB8GpsQMOProxyFolder>();
        std::string error;
        if (!TB8ControlerGPXConverter::Instance()->ReadGPXFile(folder.get(), file, error))
            state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_GPXReadTrack)->Unit(benchmark::kMillisecond);

// The reference: gpsbabel reads the same file and writes it as GPX.
void BM_GpsbabelGpxToGpx(benchmark::State& state)
{
    if (std::system("command -v gpsbabel > /dev/null 2>&1") != 0) {
        state.SkipWithError("gpsbabel is missing: install gpsbabel");
        // Leaves before TrackFile is called, so no input is written for a run that cannot happen.
        return;
    }
    const std::string command =
        "gpsbabel -i gpx -f '" + TrackFile() + "' -o gpx -F '" + Folder() + "/babel.gpx' > /dev/null 2>&1";
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("gpsbabel failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
// gpsbabel works in a child process, whose CPU time is not counted as this thread's, so the wall
// time set in the loop is used. It includes starting the shell and the program, and covers reading
// and writing together.
BENCHMARK(BM_GpsbabelGpxToGpx)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
