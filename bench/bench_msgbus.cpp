// Posting on the message bus while the view is dragged: a rectangle post to
// many observers of which few listen to it, beside a plain loop over the same
// handlers as the floor.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"

namespace {

void BM_BusPostRectManyObservers(benchmark::State& state) {
    TB8ControlerMsg bus;
    const int observers = static_cast<int>(state.range(0));
    std::vector<int> owners(observers);
    int64_t sum = 0;
    for (int i = 0; i < observers; ++i) {
        // One in eight follows the view; the others hear other messages.
        const TB8MsgSet set = i % 8 == 0 ? TB8MsgSet{msgMapViewChanged, msgMapViewSettled}
                                         : TB8MsgSet{msgSchemeChanged, msgAppIdle};
        bus.AddRectHandler(&owners[i], set, [&sum](void*, const TRect& r, int32_t v) { sum += r.Left + v; });
    }
    const TRect rect{1, 2, 3, 4};
    for (auto _ : state) bus.PostRect(nullptr, rect, 1, {msgMapViewChanged});
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BusPostRectManyObservers)->Arg(16)->Arg(128);

void BM_PlainLoopOverListeners(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0)) / 8;
    int64_t sum = 0;
    std::vector<std::function<void(void*, const TRect&, int32_t)>> handlers(
        listeners, [&sum](void*, const TRect& r, int32_t v) { sum += r.Left + v; });
    const TRect rect{1, 2, 3, 4};
    for (auto _ : state)
        for (auto& h : handlers) h(nullptr, rect, 1);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PlainLoopOverListeners)->Arg(16)->Arg(128);

} // namespace
