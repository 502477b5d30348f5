// The My Data tree: expanding a shape layer of 50,000 objects (a node per
// object, made on demand from the layer's block) and scrolling to its end,
// beside a QTreeView over a QStandardItemModel with the same captions (goal:
// within 1.5 times); and moving one object between two such layers beside
// copying the two blocks with memcpy (goal: within 3 times, the move
// building the new block in the manager's one reusable buffer).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/view/B8ControlerEditing.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "shell/sidebar/pages/B8VTVManagerUserData.h"

namespace {

// Object count of each of the two layers and row count of the standard model, so both trees expand
// equally many children.
constexpr int kObjects = 50000;

// Does nothing when an application already exists, so the benchmarks of one process share a single
// one; widgets cannot be built before it.
void EnsureApp()
{
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so they need static storage rather than this
    // function's stack.
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
}

// A block of polylines of 2 + i % 5 points each, laid out in order.
TQMOBlock LinesBlock(int count, int32_t x0)
{
    // The points are built first because the block is allocated in one piece and its total data
    // size must be known by then.
    std::vector<std::vector<TPoint>> lines;
    int64_t data = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<TPoint> pts;
        for (int k = 0; k < 2 + i % 5; ++k)
            pts.push_back({x0 + i * 10 + k, 55000000 + k * 7});
        // Two 32-bit coordinates take 8 bytes. Five consecutive objects hold 2+3+4+5+6 = 20
        // points, so 50,000 objects need 1,600,000 bytes, well inside the int32_t casts below.
        data += 8 * static_cast<int64_t>(pts.size());
        lines.push_back(std::move(pts));
    }
    TQMOBlock b(CalcMapDataBlockSize(count, static_cast<int32_t>(data)));
    InitMapDataBlockForObjects(b.data(), kEmptyRect, count, static_cast<int32_t>(data), 0);
    // Offset of the next object's points from the start of the data area: objects of 2, 3 and 4
    // points start at 0, 16 and 40.
    uint32_t offset = 0;
    uint8_t* area = GetMapDataArea(b.data());
    for (int i = 0; i < count; ++i) {
        const uint32_t length = static_cast<uint32_t>(8 * lines[i].size());
        for (size_t k = 0; k < lines[i].size(); ++k)
            WriteBlockPoint(area + offset, static_cast<int32_t>(k), lines[i][k]);
        // Entries are numbered from 1 while lines and the points within an object count from 0,
        // hence i + 1 here.
        InitMapObjectEntry(GetMapObjectEntry(b.data(), i + 1), mokPolyline,
                           PointsWorldBounds(lines[i].data(), static_cast<int32_t>(lines[i].size())),
                           static_cast<int32_t>(length), offset, 0);
        offset += length;
    }
    // The block was initialised with an empty rectangle, so its bounds can only be settled after
    // every entry has its own.
    UpdateMapDataBlockBounds(b.data());
    return b;
}

// The root owns both layers; a and b are borrowed pointers that stay valid as long as the root
// keeps them.
struct Layers {
    std::unique_ptr<TB8UserQMORoot> root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    TB8UserQMO* a = nullptr;
    TB8UserQMO* b = nullptr;
    Layers()
    {
        auto la = NewItem<TB8UserQMO>(nullptr, -1, "A");
        auto lb = NewItem<TB8UserQMO>(nullptr, -1, "B");
        // Taken before the moves below, which leave la and lb null.
        a = la.get();
        b = lb.get();
        root->AdoptChild(std::move(la));
        root->AdoptChild(std::move(lb));
        for (TB8UserQMO* l : {a, b}) {
            // Starts a million units apart keep the layers separate: the objects of A end at x =
            // 17,499,995, before B begins.
            const TQMOBlock block = LinesBlock(kObjects, l == a ? 17000000 : 18000000);
            l->SetMapData(static_cast<int32_t>(block.size()), block.data());
            l->SetProjection(mpNZTM, false);
        }
    }
};

Layers& Shared()
{
    // Built on the first call, which each benchmark makes ahead of its loop, so filling the blocks
    // is not timed. All of them see the same two layers, so a benchmark that changes one must put
    // it back.
    static Layers layers;
    return layers;
}

void BM_UserDataTreeExpandScroll(benchmark::State& state)
{
    EnsureApp();
    Layers& layers = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        // A new tree per iteration starts with the layer collapsed, so each timed part contains a
        // first expansion.
        auto tree = std::make_unique<TB8Treeview>();
        tree->resize(265, 600);
        TB8VTVManagerUserData manager(tree.get());
        manager.RootSource = [&](int i) -> TQCItem* { return i == 0 ? layers.root.get() : nullptr; };
        manager.AttachTree();
        // Opens the root with the clock stopped, so that layer A can be fetched as its child 0
        // below.
        tree->SetExpanded(tree->RootNode(0), true);
        tree->show();
        QApplication::processEvents();
        TB8TreeNode* layer = tree->Child(tree->RootNode(0), 0);
        state.ResumeTiming();
        tree->SetExpanded(layer, true);
        tree->scrollToBottom();
        // Handles the pending paint events inside the timed part, so drawing the last rows is
        // counted as well.
        QApplication::processEvents();
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UserDataTreeExpandScroll)->Unit(benchmark::kMillisecond);

void BM_UserDataStandardModelExpandScroll(benchmark::State& state)
{
    EnsureApp();
    Layers& layers = Shared();
    // The model and its 50,000 items are built once, ahead of the loop, so the reference time
    // holds only the view's work, whereas the My Data tree makes its nodes while timed.
    QStandardItemModel model;
    auto* top = new QStandardItem(QStringLiteral("Shapes & Text"));
    auto* layer = new QStandardItem(QStringLiteral("A"));
    const uint8_t* block = layers.a->GetBlock();
    for (int i = 1; i <= kObjects; ++i)
        layer->appendRow(
            new QStandardItem(QString::fromStdString(std::to_string(GetMapObjectPointCount(block, i, 0)) + " point(s)")));
    top->appendRow(layer);
    top->appendRow(new QStandardItem(QStringLiteral("B")));
    model.appendRow(top);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<QTreeView>();
        view->setHeaderHidden(true);
        // Lets the view take one row's height for all instead of measuring each row.
        view->setUniformRowHeights(true);
        view->setModel(&model);
        view->resize(265, 600);
        view->expand(model.index(0, 0));
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
        // The inner index is the top row and the outer one its first child, layer A. Expansion
        // belongs to the view, so each new view starts with it collapsed.
        view->expand(model.index(0, 0, model.index(0, 0)));
        view->scrollToBottom();
        QApplication::processEvents();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UserDataStandardModelExpandScroll)->Unit(benchmark::kMillisecond);

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One object of A moved into the middle of B and back, so the layers stay
// as they were; each iteration is two moves, then the reference: both
// blocks copied whole, twice (as for the two moves). The iteration time is
// the moves'.
void BM_UserDataMoveObjectBetweenLayers(benchmark::State& state)
{
    EnsureApp();
    Layers& layers = Shared();
    auto tree = std::make_unique<TB8Treeview>();
    TB8VTVManagerUserData manager(tree.get());
    manager.RootSource = [&](int) -> TQCItem* { return nullptr; };
    const uint32_t sa = layers.a->GetMapDataSize(), sb = layers.b->GetMapDataSize();
    std::vector<uint8_t> da(sa + 64), db(sb + 64);
    double moves = 0, copies = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Using one index for source and target makes the second call the exact inverse: object
        // 25,000 goes over and the same position comes back. Unequal indexes would shuffle the
        // layers a little more with each iteration.
        manager.MoveObject(layers.a, kObjects / 2, layers.b, kObjects / 2);
        manager.MoveObject(layers.b, kObjects / 2, layers.a, kObjects / 2);
        const double ours = Seconds(start);
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < 2; ++k) {
            std::memcpy(da.data(), layers.a->GetBlock(), sa);
            std::memcpy(db.data(), layers.b->GetBlock(), sb);
            // The copies are never read, so without these barriers the compiler could drop the
            // memcpy calls.
            benchmark::DoNotOptimize(da.data());
            benchmark::DoNotOptimize(db.data());
            benchmark::ClobberMemory();
        }
        copies += Seconds(start);
        moves += ours;
        // Only this value enters the reported time; the memcpy part shows up in the counters
        // alone.
        state.SetIterationTime(ours);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    // Per iteration, so for two moves; halve it for one. The ratio below divides the totals, where
    // the iteration count cancels out.
    state.counters["ours_us"] = 1e6 * moves / n;
    state.counters["memcpy_us"] = 1e6 * copies / n;
    state.counters["ratio"] = copies > 0 ? moves / copies : 0;
    state.counters["buffer_bytes"] = manager.MoveBufferSize();
    TB8ControlerEditing::ReleaseInstance();
}
BENCHMARK(BM_UserDataMoveObjectBetweenLayers)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
