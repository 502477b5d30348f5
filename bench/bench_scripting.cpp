// User scripts and the script server:
// - 10^7 integer additions in a script beside the same loop in python3
//   (goal: not slower);
// - a script adding 100,000 points to a layer beside the same calls from C++
//   (goal: within 3x);
// - 1,000 pings to the TCP request server beside 1,000 exchanges of the same
//   size with a plain loopback echo (goal: within 1.5x).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "display/render/B8ControlerRenderData.h"
#include "display/view/B8ControlerEditing.h"
#include "foundation/base/QMapEnums.h"
#include "platform/gfx/Bitmap32.h"
#include "extensions/scripting/B8ClassScriptEngine.h"
#include "foundation/net/QTCPClient.h"
#include "foundation/net/QTCPServer.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/core/Socket.h"
#include "platform/core/script/ScriptEngine.h"

namespace {

// Times scripts and the TCP request server, each beside a reference that does comparable work by
// other means. Both sides of a pair take their count from the same constant, so they stay
// comparable when it changes. The two point benchmarks build a fresh Layer in every iteration and
// publish it through the TB8ControlerDataAccess singleton, where the script looks it up by id. The
// two network benchmarks run server and client in this one process over 127.0.0.1.
constexpr int kAdditions = 10'000'000;
constexpr int kPoints = 100'000;
constexpr int kPings = 1000;

void BM_ScriptIntegerAdditions(benchmark::State& state) {
    platform::script::TScriptEngine engine;
    // Both limits are raised far beyond what the loop needs, the time to ten minutes, so that they
    // do not cut the run short. The script is compiled once before the timed loop, which leaves
    // Run alone in the measurement.
    engine.Limits.MaxSteps = ~0ull;
    engine.Limits.MaxTimeMs = 600'000;
    std::vector<std::string> messages;
    engine.Compile("var I, S: Integer;\nbegin\n  S := 0;\n  for I := 1 to " + std::to_string(kAdditions) +
                       " do S := S + I;\nend.",
                   messages);
    for (auto _ : state) {
        if (!engine.Run()) state.SkipWithError(engine.ErrorText().c_str());
    }
}
BENCHMARK(BM_ScriptIntegerAdditions)->Unit(benchmark::kMillisecond);

// The same loop in python3, timed inside python (its start-up left out).
void BM_PythonIntegerAdditions(benchmark::State& state) {
    // The end of range is exclusive, hence kAdditions + 1. The plain sum would reach
    // 50,000,005,000,000, so the mask keeps it to its low 32 bits at each step instead of letting
    // Python's integer grow.
    const std::string cmd = "python3 -c \"import time\nt=time.perf_counter()\ns=0\nfor i in range(1," +
                            std::to_string(kAdditions + 1) +
                            "):\n    s=(s+i)&0xFFFFFFFF\nprint(time.perf_counter()-t)\"";
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        double seconds = 0;
        // The null test comes first, so fscanf never gets a missing stream; output that is not a
        // number is an error too, and seconds then stays 0.
        if (!p || std::fscanf(p, "%lf", &seconds) != 1) state.SkipWithError("python3 did not run");
        if (p) pclose(p);
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PythonIntegerAdditions)->UseManualTime()->Unit(benchmark::kMillisecond);

// A folder with one user layer in it, reachable through the data access singleton while this
// object lives. As there is one such global root, two of these must not be alive at once.
struct Layer {
    std::unique_ptr<TB8UserQMORoot> root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes");
    TB8UserQMO* layer = nullptr;
    Layer() {
        auto* folder = dynamic_cast<TQC*>(root->AddChildOfClass(&TB8UserQMOFolder::StaticClass()));
        layer = dynamic_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
        layer->SetObjectID(2);
        layer->SetProjection(mpEPSG3857, false);
        TB8ControlerDataAccess::Instance()->UserObjectsRoot = root.get();
    }
    // Runs before the members are destroyed, so the singleton lets go of the root before
    // unique_ptr frees it.
    ~Layer() { TB8ControlerDataAccess::Instance()->UserObjectsRoot = nullptr; }
};

void BM_ScriptAddPoints(benchmark::State& state) {
    TB8ClassScriptEngine engine;
    engine.Limits.MaxSteps = ~0ull;
    engine.Limits.MaxTimeMs = 600'000;
    engine.TimeStamp = [] { return std::string(); };
    // FindLayer(2) relies on the id that Layer sets. The text is handed over in every iteration,
    // so whatever RunScript does to prepare it is timed as well.
    const TQStringList script = {"var L: TSCBrakonUserMapDataLayer; I: Integer;", "begin",
                                 "  L := BRAKONDATA.USERSHAPES.FindLayer(2);", "  L.AddLine;",
                                 "  for I := 1 to " + std::to_string(kPoints) + " do L.AddPoint(I * 0.1, 5);",
                                 "end."};
    for (auto _ : state) {
        state.PauseTiming();
        // Built while the timer is paused, but destroyed at the end of the loop body with the
        // timer running; the C++ row does the same, so both carry that cost.
        Layer l;
        state.ResumeTiming();
        TQStringList log;
        if (engine.RunScript(script, log, true) != 0) state.SkipWithError(log.back().c_str());
    }
}
BENCHMARK(BM_ScriptAddPoints)->Unit(benchmark::kMillisecond);

void BM_CppAddPoints(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Layer l;
        state.ResumeTiming();
        // Takes the place of the script's L.AddLine. The integers below are ten times the script's
        // arguments: for I = 30 the script passes 3.0 and 5, this loop {30, 50}.
        TB8ControlerEditing::Instance()->AddObject(l.layer, 2, false);
        for (int i = 1; i <= kPoints; ++i) TB8ControlerEditing::Instance()->AppendPointToCollection(l.layer, {i, 50}, 0);
        benchmark::DoNotOptimize(l.layer->GetBlock());
    }
}
BENCHMARK(BM_CppAddPoints)->Unit(benchmark::kMillisecond);

void BM_ServerPings(benchmark::State& state) {
    TQTCPServer server(0);
    server.SetActive(true);
    // Port 0 leaves the choice of a free port to the system, so the client asks the server for the
    // number, after it has been made active.
    TQTCPClient client("127.0.0.1", server.GetPort());
    for (auto _ : state) {
        // One iteration is the whole batch of 1,000, so a result in milliseconds reads directly as
        // microseconds per ping: 50 ms means 50 us each.
        for (int i = 0; i < kPings; ++i)
            if (!client.Request(0, cQTCPPing)) state.SkipWithError("ping failed");
    }
}
BENCHMARK(BM_ServerPings)->Unit(benchmark::kMillisecond);

// The same connections and bytes (4 out, 12 in, 8 back) with a plain echo
// thread per connection.
void BM_LoopbackEcho(benchmark::State& state) {
    platform::TcpListener listener;
    listener.Listen("127.0.0.1", 0);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop) {
            platform::TcpSocket s;
            try {
                // An Accept that ends in an exception leads back to the test of stop; without that
                // the thread could not finish once clients stop coming.
                s = listener.Accept(100);
            } catch (const std::exception&) {
                continue;
            }
            // The thread is joined at once, so connections are served one after another and each
            // pays for a thread start. The exceptions are caught inside because one that leaves a
            // thread function ends the process.
            std::thread([s = std::move(s)]() mutable {
                try {
                    s.WriteInt32(1);
                    char in[12];
                    s.ReadExact(in, sizeof in);
                    s.WriteInt32(2);
                    s.WriteInt32(3);
                } catch (const std::exception&) {
                }
            }).join();
        }
    });
    for (auto _ : state) {
        for (int i = 0; i < kPings; ++i) {
            platform::TcpSocket c;
            c.Connect("127.0.0.1", listener.Port(), 5000);
            // Reads and writes mirror the server's order exactly; if both sides waited to read
            // first, neither would go on.
            c.ReadInt32();
            const char out[12] = {};
            c.WriteAll(out, sizeof out);
            c.ReadInt32();
            c.ReadInt32();
        }
    }
    // The thread uses listener and stop by reference, so it has to end before they go out of
    // scope.
    stop = true;
    server.join();
}
BENCHMARK(BM_LoopbackEcho)->Unit(benchmark::kMillisecond);

} // namespace
