// The main map in use, in one run:
// - a scripted drag of 100 moves over the demo module at 1920 x 1080, each
//   move going the whole way (the paint box's event, the bus query, the
//   gesture engine, the pan, the view posts, then the quick pass and the
//   paint), beside the same 100 views set and painted directly on a plain
//   map view (goal: within 1.2x);
// - moving the last point of a 2000-point ruler (the full crossing test
//   over every pair of segments), beside a plain double loop testing the
//   same pairs with orientation signs (goal: within 1.5x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerRuler.h"
#include "display/view/B8GuiMapper.h"
#include "display/view/B8ManagerMapInteractionBasic.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "shell/B8DemoMap.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kMoves = 100;

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

void Send(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The pointer's path: 100 moves of 4 pixels right and 2 down.
QPoint PathPoint(int i) { return QPoint(600 + 4 * i, 400 + 2 * i); }

struct DemoViews {
    std::unique_ptr<TB8DemoMap> Map;
    DemoViews() {
        EnsureApp();
        Map = std::make_unique<TB8DemoMap>(std::string(BRAKON_SOURCE_DIR) + "/data/", mpNZTM);
    }
};

void BM_MainMapScriptedDrag(benchmark::State& state) {
    DemoViews demo;
    TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteractionBasic>();
    TB8Mapper view;
    view.SetSize(kWidth, kHeight);
    view.Widget()->show();
    demo.Map->AttachView(view, false);
    QCoreApplication::processEvents();
    const TRect start = view.GetViewRect();
    QWidget* w = view.Widget();
    for (auto _ : state) {
        view.SetViewRect(start, false, false);
        Send(w, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, PathPoint(0));
        for (int i = 1; i <= kMoves; ++i) {
            Send(w, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, PathPoint(i));
            w->repaint();
        }
        state.PauseTiming();
        // The drag really moved the view, in quick passes.
        state.counters["moved"] = view.GetViewRect() == start ? 0 : 1;
        state.counters["quick"] = view.GetQuickDraw() ? 1 : 0;
        Send(w, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, PathPoint(kMoves));
        w->repaint(); // the full pass after the drag is not part of it
        state.ResumeTiming();
    }
    state.counters["moves"] = kMoves;
    demo.Map->DetachView(view);
    TB8ControlerMainMapInteractor::ReleaseInstance();
}
BENCHMARK(BM_MainMapScriptedDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainMapQuickPassesDirect(benchmark::State& state) {
    DemoViews demo;
    TQMOBaseMapper view;
    view.SetSize(kWidth, kHeight);
    view.Widget()->show();
    demo.Map->AttachView(view, false);
    QCoreApplication::processEvents();
    const TRect start = view.GetViewRect();
    const double scale = view.GetScale();
    std::vector<TRect> views;
    for (int i = 1; i <= kMoves; ++i) {
        const QPoint d = PathPoint(i) - PathPoint(0);
        views.push_back(MoveWorldRectBy(start, std::llround(-d.x() / scale), std::llround(d.y() / scale)));
    }
    QWidget* w = view.Widget();
    for (auto _ : state) {
        view.SetQuickDraw(true);
        for (const TRect& r : views) {
            view.SetViewRect(r, true, false);
            w->repaint();
        }
        state.PauseTiming();
        view.SetQuickDraw(false);
        view.SetViewRect(start, true, false);
        w->repaint();
        state.ResumeTiming();
    }
    state.counters["moves"] = kMoves;
    demo.Map->DetachView(view);
}
BENCHMARK(BM_MainMapQuickPassesDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// A zig-zag whose x only grows: no two segments that do not meet cross, so
// every pair is tested.
std::vector<TPoint> ZigZag(int n) {
    std::vector<TPoint> p;
    for (int i = 0; i < n; ++i) p.push_back({i * 100, (i % 2) * 1000 + (i * 37) % 50});
    return p;
}

void BM_RulerMovePoint2000(benchmark::State& state) {
    TB8ControlerRuler ruler;
    const std::vector<TPoint> pts = ZigZag(2000);
    for (TPoint p : pts) ruler.AddPoint(p);
    int k = 0;
    for (auto _ : state) {
        TPoint last = pts.back();
        last.Y += (++k % 2) ? 1 : 0;
        ruler.MovePoint(1999, last);
        benchmark::DoNotOptimize(ruler.IsSelfIntersecting());
    }
    state.counters["pairs"] = 1999.0 * 1998.0;
}
BENCHMARK(BM_RulerMovePoint2000)->Unit(benchmark::kMillisecond);

int Orientation(TPoint a, TPoint b, TPoint c) {
    const int64_t v = int64_t(b.X - a.X) * (c.Y - a.Y) - int64_t(b.Y - a.Y) * (c.X - a.X);
    return (v > 0) - (v < 0);
}

void BM_PlainSegmentPairs2000(benchmark::State& state) {
    const std::vector<TPoint> p = ZigZag(2000);
    const int n = static_cast<int>(p.size());
    for (auto _ : state) {
        bool any = false;
        for (int i = 1; i < n && !any; ++i)
            for (int j = 1; j < n; ++j) {
                if (j == i) continue;
                const TPoint a = p[i - 1], b = p[i], c = p[j - 1], d = p[j];
                if (a == c || a == d || b == c || b == d) continue;
                if (Orientation(a, b, c) != Orientation(a, b, d) && Orientation(c, d, a) != Orientation(c, d, b)) {
                    any = true;
                    break;
                }
            }
        benchmark::DoNotOptimize(any);
    }
    state.counters["pairs"] = 1999.0 * 1998.0;
}
BENCHMARK(BM_PlainSegmentPairs2000)->Unit(benchmark::kMillisecond);

} // namespace
