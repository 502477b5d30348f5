// 100,000 GPS fixes added to a GPS data node one at a time (a replayed
// track), beside plain vector appends of the same fixes in the same run.
// AddPoint converts each fix to NZTM on the way in, so the fair reference
// converts too ("append+convert"); the raw appends show the floor.
// Counters: fixes_s of each, ratio_convert (node time / append+convert
// time; the goal is at most 3) and ratio_raw (node / raw appends). Each
// variant runs three times per iteration and its fastest run counts, so
// that a page fault storm in one run does not decide the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/trees/B8GpsData.h"

namespace {

constexpr int FixCount = 100000;

const std::vector<TB8GpsPointRecord>& Fixes() {
    static const std::vector<TB8GpsPointRecord> fixes = [] {
        std::vector<TB8GpsPointRecord> v;
        std::mt19937 gen(11);
        std::uniform_real_distribution<double> step(-0.0001, 0.0001);
        double lat = -41.3, lon = 174.8;
        for (int i = 0; i < FixCount; ++i) {
            TB8GpsPointRecord r;
            lat += step(gen);
            lon += step(gen);
            r.Latitude = lat;
            r.Longitude = lon;
            r.Altitude = 100.0f + static_cast<float>(i % 50);
            r.Time = 45000.0 + i / 86400.0;
            v.push_back(r);
        }
        return v;
    }();
    return fixes;
}

using Clock = std::chrono::steady_clock;

template <class F>
double Seconds(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_GpsAddPoint(benchmark::State& state) {
    const auto& fixes = Fixes();
    double node = 0, convert = 0, raw = 0;
    const auto fastest = [](auto&& f) {
        double best = 1e300;
        for (int k = 0; k < 3; ++k) best = std::min(best, Seconds(f));
        return best;
    };
    for (auto _ : state) {
        node += fastest([&] {
            auto n = NewItem<TB8GpsQMOProxy>();
            for (const auto& f : fixes) n->AddPoint(f, std::string(), false);
            benchmark::DoNotOptimize(n->GetPointCount());
        });
        convert += fastest([&] {
            std::vector<TB8GpsPointRecord> v;
            for (const auto& f : fixes) {
                TB8GpsPointRecord r = f;
                TPoint p;
                if (WGS84ToBNNative(r.Latitude, r.Longitude, p)) {
                    r.X = p.X;
                    r.Y = p.Y;
                }
                v.push_back(r);
            }
            benchmark::DoNotOptimize(v.data());
        });
        raw += fastest([&] {
            std::vector<TB8GpsPointRecord> v;
            for (const auto& f : fixes) v.push_back(f);
            benchmark::DoNotOptimize(v.data());
        });
    }
    const double n = static_cast<double>(state.iterations()) * FixCount;
    state.counters["node_fixes_s"] = benchmark::Counter(n / node);
    state.counters["append_convert_fixes_s"] = benchmark::Counter(n / convert);
    state.counters["append_raw_fixes_s"] = benchmark::Counter(n / raw);
    state.counters["ratio_convert"] = benchmark::Counter(node / convert);
    state.counters["ratio_raw"] = benchmark::Counter(node / raw);
}
BENCHMARK(BM_GpsAddPoint)->Unit(benchmark::kMillisecond);

} // namespace
