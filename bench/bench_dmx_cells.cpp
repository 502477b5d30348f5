// Installed vector data is read cell by cell on every full render pass.
// A synthetic container of three levels (a 10 x 10 root grid, each cell a
// 10 x 10 grid of its own: 10,000 cells of 20 polylines of 40 points) is
// opened and the cells of a 1920 x 1080 view are loaded at four scales,
// with the bytes read and the cells loaded; beside it the same bytes are
// read with one read call on the same file (a reference only: a view's
// cells lie apart in the file, so no pass reads them in one call), and the
// records the pass loaded are read with one call per run of neighbouring
// records (the floor for cells that lie apart in the file; goal: the pass
// within 1.5x of it, both timed in one run by BM_LoadViewCellsBesideFloor).
// The cells' packed items are unpacked in MB/s beside a memcpy of the same
// records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "foundation/app/QAppControl.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/modules/DMXStream.h"
#include "mapdata/modules/tests/support/DMOFixtures.h"
#include "platform/core/Files.h"

namespace {

constexpr int32_t kExtent = 10000000; // 1000 km in decimetres
constexpr const char* kMember = "TMNI_Bench.dme";

struct Fixture {
    std::string Folder;
    std::string Path;
    std::vector<uint8_t> Member;
    std::vector<std::pair<size_t, size_t>> CellRecords; // level-2 records: offset, size
    size_t CellBytes = 0;

    Fixture() {
        Folder = platform::TempFolder() + "brakon-bench-dmx-" + std::to_string(::getpid()) + "/";
        platform::ForceDirectories(Folder);
        Path = Folder + "TMBNNIDyn.cme";
        testsupport::DataSetSpec spec;
        spec.Bounds = TRect{0, kExtent, kExtent, 0};
        spec.Levels = {{10, 10, 3000000, 3000000}, {10, 10, 600000, 600000}};
        spec.Lines = 20;
        spec.Points = 40;
        spec.Encoding = 1;
        auto root = testsupport::MakeDataSet(spec);
        Member = BuildDataSetMember(root.get(), TDMOCellTableForm::Chin);
        testsupport::WriteContainerFile(Path, {{kMember, Member}});
        // Records lie one after another in pre-order: root, then each level-1
        // cell followed by its own cells.
        size_t pos = 0;
        int index = 0;
        while (pos + 12 <= Member.size()) {
            const size_t size = ReadBlockUInt32(Member.data() + pos + 4);
            if (index > 0 && (index - 1) % 101 != 0) {
                CellRecords.emplace_back(pos, size);
                CellBytes += size;
            }
            pos += size;
            ++index;
        }
    }
    ~Fixture() { platform::DeleteTree(Folder); }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

class BenchRef : public TDMXCompiledFileRef {
public:
    using TDMXCompiledFileRef::TDMXCompiledFileRef;
    bool LocateFile(const std::string&, std::string& path) override {
        path = Data().Path;
        return true;
    }
};

class BenchControler : public TQControlerCME {
public:
    std::unique_ptr<TDMXCompiledFileRef> NewFileRef(int32_t version, const std::string& name) override {
        return std::make_unique<BenchRef>(this, version, name);
    }
};

// A 1920 x 1080 view at the scale (pixels per decimetre) around a point
// away from the grid lines.
TRect View(double scale) {
    const int32_t cx = 5050000 + 3333, cy = 5050000 + 7777;
    const int32_t w = static_cast<int32_t>(1920 / scale), h = static_cast<int32_t>(1080 / scale);
    return TRect{cx - w / 2, cy + h / 2, cx + w / 2, cy - h / 2};
}

int CountDataSets(TQC* node) {
    int n = 0;
    for (int i = 0; i < node->GetChildCount(); ++i) n += 1 + CountDataSets(static_cast<TQC*>(node->GetChild(i)));
    return n;
}

// An opened container with the layer's data-set root read, as the first
// pass leaves them.
struct OpenLayer {
    BenchControler Controler;
    std::unique_ptr<TDMOLayerProxy> Layer = NewItem<TDMOLayerProxy>();
    TDMOProxyRoot* Root = nullptr;
    OpenLayer() {
        Controler.AddFile("TMBNNIDyn.cme", kDMXSupportedVersion);
        Controler.OpenAll(false);
        Layer->SetFileNames({kMember});
        Controler.LoadLayerData(Layer.get(), nullptr, true);
        Root = static_cast<TDMOProxyRoot*>(Layer->GetChild(0));
    }
    // One full pass over the view: the stream opened, the cells in view
    // read, the stream closed, as in the program, where the render queue
    // closes every container's stream after each pass (so the reference
    // reads below open and close the file each time too).
    void Pass(const TRect& view) {
        std::istream* stream = nullptr;
        int64_t base = 0;
        std::unique_ptr<std::istream> owned;
        if (Root->OpenDataStream(stream, base, owned)) Root->LoadCellsInView(view, *stream, false, false, 1.0, base);
        Controler.CloseStreams(false);
    }
};

// Opening the container and reading the layer's data-set root.
void BM_OpenContainerLayer(benchmark::State& state) {
    Data();
    for (auto _ : state) {
        OpenLayer open;
        benchmark::DoNotOptimize(open.Root);
    }
}
BENCHMARK(BM_OpenContainerLayer)->Unit(benchmark::kMicrosecond);

// The first full pass over a view at the scale (pixels per decimetre x
// 1e6): every cell the view needs is read; the cells are released again
// outside the timing.
void BM_LoadViewCells(benchmark::State& state) {
    Data();
    const TRect view = View(static_cast<double>(state.range(0)) / 1e6);
    OpenLayer open;
    int64_t requested = 0, read = 0, cells = 0;
    for (auto _ : state) {
        const int64_t r0 = GetDataStreamBytesRequested(), d0 = GetDataStreamBytesRead();
        open.Pass(view);
        requested = GetDataStreamBytesRequested() - r0;
        read = GetDataStreamBytesRead() - d0;
        state.PauseTiming();
        cells = CountDataSets(open.Root);
        open.Root->ReleaseCellsOutsideViews(nullptr, true, 1.0);
        TQUniqueIDManager::ReleaseInstance();
        state.ResumeTiming();
    }
    state.counters["cells_loaded"] = static_cast<double>(cells);
    state.counters["bytes_asked"] = static_cast<double>(requested);
    state.counters["bytes_read"] = static_cast<double>(read);
    state.SetBytesProcessed(state.iterations() * read);
}
BENCHMARK(BM_LoadViewCells)->Arg(800)->Arg(4000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);

// The same number of bytes as that pass took from the disk, with one read
// call on the same file (opened and closed each time, as the pass opens
// and closes its stream).
void BM_ReadSameBytesOnce(benchmark::State& state) {
    Data();
    OpenLayer open;
    const int64_t d0 = GetDataStreamBytesRead();
    open.Pass(View(static_cast<double>(state.range(0)) / 1e6));
    const size_t bytes = static_cast<size_t>(GetDataStreamBytesRead() - d0);
    std::vector<char> buffer(bytes);
    for (auto _ : state) {
        platform::File f;
        f.Open(Data().Path, platform::File::ForRead);
        benchmark::DoNotOptimize(f.ReadAt(Data().Member.size() / 3, buffer.data(), bytes));
    }
    state.counters["bytes_read"] = static_cast<double>(bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadSameBytesOnce)->Arg(800)->Arg(4000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);

void CollectRecords(TQC* node, std::vector<std::pair<int64_t, int64_t>>& out) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
        auto* ds = static_cast<TDMOProxy*>(node->GetChild(i));
        out.emplace_back(ds->RecordOffset, 0);
        CollectRecords(ds, out);
    }
}

// The floor any reader of these cells has: the records that pass loaded,
// read with one call per run of records lying one behind the other (cells
// far apart in the file cannot share a read without reading what lies
// between), on the same file opened and closed each time.
void BM_ReadSameRecords(benchmark::State& state) {
    Fixture& d = Data();
    OpenLayer open;
    open.Pass(View(static_cast<double>(state.range(0)) / 1e6));
    std::istream* stream = nullptr;
    int64_t base = 0;
    std::unique_ptr<std::istream> owned;
    open.Root->OpenDataStream(stream, base, owned);
    open.Controler.CloseStreams(false);
    std::vector<std::pair<int64_t, int64_t>> runs;
    CollectRecords(open.Root, runs);
    for (auto& [at, size] : runs) size = ReadBlockUInt32(d.Member.data() + (at - base) + 4);
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int64_t, int64_t>> merged;
    int64_t bytes = 0;
    for (const auto& r : runs) {
        bytes += r.second;
        if (!merged.empty() && merged.back().first + merged.back().second == r.first) merged.back().second += r.second;
        else merged.push_back(r);
    }
    std::vector<char> buffer(static_cast<size_t>(bytes));
    for (auto _ : state) {
        platform::File f;
        f.Open(d.Path, platform::File::ForRead);
        char* to = buffer.data();
        for (const auto& [at, size] : merged) {
            benchmark::DoNotOptimize(f.ReadAt(at, to, static_cast<size_t>(size)));
            to += size;
        }
    }
    state.counters["reads"] = static_cast<double>(merged.size());
    state.counters["bytes_read"] = static_cast<double>(bytes);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadSameRecords)->Arg(800)->Arg(4000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);

// The pass beside its floor in one run: each iteration times one full pass
// over the view (open, the cells read and unpacked, close) and then the
// same records read by a plain loop (open, one read per run of records
// lying one behind the other, close), so that both meet the same load on a
// shared machine. The iteration time is the pass; floor_us is the loop and
// ratio is pass / floor (goal: 1.5 at most). The pass also unpacks what it
// reads, which the floor does not: unpack_us is that part, measured apart
// on the same records. A loader must at least keep what it read once the
// stream is closed: floor_keep_us is the plain loop with each record then
// copied into a block of its own, ratio_to_keep the pass over that. reads
// is the read calls the pass made, beside the loop's floor_reads.
void BM_LoadViewCellsBesideFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Fixture& d = Data();
    const TRect view = View(static_cast<double>(state.range(0)) / 1e6);
    OpenLayer open;
    open.Pass(view);
    std::istream* stream = nullptr;
    int64_t base = 0;
    std::unique_ptr<std::istream> owned;
    open.Root->OpenDataStream(stream, base, owned);
    open.Controler.CloseStreams(false);
    std::vector<std::pair<int64_t, int64_t>> runs;
    CollectRecords(open.Root, runs);
    for (auto& [at, size] : runs) size = ReadBlockUInt32(d.Member.data() + (at - base) + 4);
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int64_t, int64_t>> merged;
    int64_t asked = 0;
    for (const auto& r : runs) {
        asked += r.second;
        if (!merged.empty() && merged.back().first + merged.back().second == r.first) merged.back().second += r.second;
        else merged.push_back(r);
    }
    open.Root->ReleaseCellsOutsideViews(nullptr, true, 1.0);
    std::vector<char> buffer(static_cast<size_t>(asked));
    double ours = 0, floor = 0, unpack = 0, keep = 0;
    int64_t read = 0, passes = 0, calls = 0;
    std::vector<std::unique_ptr<uint8_t[]>> kept;
    kept.reserve(runs.size());
    auto parent = NewItem<TDMOProxy>();
    for (auto _ : state) {
        const int64_t d0 = GetDataStreamBytesRead(), c0 = GetDataStreamReadCalls();
        const auto t0 = Clock::now();
        open.Pass(view);
        const auto t1 = Clock::now();
        read += GetDataStreamBytesRead() - d0;
        calls += GetDataStreamReadCalls() - c0;
        open.Root->ReleaseCellsOutsideViews(nullptr, true, 1.0);
        const auto t2 = Clock::now();
        {
            platform::File f;
            f.Open(d.Path, platform::File::ForRead);
            char* to = buffer.data();
            for (const auto& [at, size] : merged) {
                benchmark::DoNotOptimize(f.ReadAt(at, to, static_cast<size_t>(size)));
                to += size;
            }
        }
        const auto t3 = Clock::now();
        // The floor of a reader that keeps what it read: the same loop, each
        // record then copied into a block of its own, as a cell must hold its
        // data after the stream is closed (read each byte once, keep it once).
        {
            platform::File f;
            f.Open(d.Path, platform::File::ForRead);
            char* to = buffer.data();
            for (const auto& [at, size] : merged) {
                benchmark::DoNotOptimize(f.ReadAt(at, to, static_cast<size_t>(size)));
                to += size;
            }
            const char* from = buffer.data();
            for (const auto& r : runs) {
                kept.emplace_back(new uint8_t[static_cast<size_t>(r.second)]);
                std::memcpy(kept.back().get(), from, static_cast<size_t>(r.second));
                from += r.second;
            }
            benchmark::ClobberMemory();
        }
        const auto t3b = Clock::now();
        kept.clear();
        const auto t3c = Clock::now();
        for (const auto& [at, size] : runs) {
            TQCItem* cell = parent->CreateChild(105, -1, true);
            UnpackItem(cell, d.Member.data() + (at - base), static_cast<size_t>(size), false, false, nullptr, false);
        }
        const auto t4 = Clock::now();
        parent->ClearChildren();
        TQUniqueIDManager::ReleaseInstance();
        const double pass = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(pass);
        ours += pass;
        floor += std::chrono::duration<double>(t3 - t2).count();
        keep += std::chrono::duration<double>(t3b - t3).count();
        unpack += std::chrono::duration<double>(t4 - t3c).count();
        ++passes;
    }
    const double n = static_cast<double>(std::max<int64_t>(passes, 1));
    state.counters["floor_us"] = floor / n * 1e6;
    state.counters["unpack_us"] = unpack / n * 1e6;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    state.counters["ratio_without_unpack"] = floor > 0 ? (ours - unpack) / floor : 0;
    state.counters["floor_keep_us"] = keep / n * 1e6;
    state.counters["ratio_to_keep"] = keep > 0 ? ours / keep : 0;
    state.counters["bytes_asked"] = static_cast<double>(asked);
    state.counters["bytes_read"] = static_cast<double>(read) / n;
    state.counters["floor_reads"] = static_cast<double>(merged.size());
    state.counters["reads"] = static_cast<double>(calls) / n;
}
BENCHMARK(BM_LoadViewCellsBesideFloor)
    ->Arg(800)->Arg(4000)->Arg(10000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Unpacking all 10,000 cell records as a pass does: a new data set each.
void BM_UnpackCellItems(benchmark::State& state) {
    Fixture& d = Data();
    auto parent = NewItem<TDMOProxy>();
    for (auto _ : state) {
        for (const auto& [offset, size] : d.CellRecords) {
            TQCItem* cell = parent->CreateChild(105, -1, true);
            UnpackItem(cell, d.Member.data() + offset, size, false, false, nullptr, false);
        }
        state.PauseTiming();
        parent->ClearChildren();
        TQUniqueIDManager::ReleaseInstance();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.CellBytes));
}
BENCHMARK(BM_UnpackCellItems)->Unit(benchmark::kMillisecond);

// The item stream alone: the records unpacked into one reused data set.
void BM_UnpackCellRecordsReused(benchmark::State& state) {
    Fixture& d = Data();
    auto cell = NewItem<TDMOProxy>();
    for (auto _ : state)
        for (const auto& [offset, size] : d.CellRecords)
            UnpackItem(cell.get(), d.Member.data() + offset, size, false, false, nullptr, false);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.CellBytes));
}
BENCHMARK(BM_UnpackCellRecordsReused)->Unit(benchmark::kMillisecond);

void BM_MemcpyCellRecords(benchmark::State& state) {
    Fixture& d = Data();
    std::vector<uint8_t> target(d.Member.size());
    for (auto _ : state) {
        for (const auto& [offset, size] : d.CellRecords) std::memcpy(target.data() + offset, d.Member.data() + offset, size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.CellBytes));
}
BENCHMARK(BM_MemcpyCellRecords)->Unit(benchmark::kMillisecond);

} // namespace
