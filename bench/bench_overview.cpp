// The overview map's paint at the size of the sidebar's top panel, with the
// view's bands and frame, a mark and 500 search results, beside
// QPainter::drawImage of its cached picture alone. The overview repaints on
// every move of the main map, so its paint must stay cheap: goal, within
// twice the plain drawImage.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/trees/B8SearchResults.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/widgets/B8GuiOverviewMapper.h"

namespace {

constexpr int kWidth = 270, kHeight = 250;

void EnsureOverviewApp()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
}

struct OverviewRig {
    std::unique_ptr<TB8SearchResultRoot> Results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Results");
    std::unique_ptr<TB8OverviewMapper> Map;
    platform::TBitmap32 Target;
    explicit OverviewRig(int results = 500)
    {
        EnsureOverviewApp();
        Map = std::make_unique<TB8OverviewMapper>();
        Map->SetSize(kWidth, kHeight);
        // Attaching looks the picture up through the file locator, which a
        // benchmark has not: the committed picture is loaded afterwards.
        Map->Attach(Results.get());
        Map->LoadPictureFile(std::string(BRAKON_SOURCE_DIR) + "/data/GUI/TMBrakonOverviewV8.bmp", true);
        const TRect e = Map->GetExtent();
        for (int i = 0; i < results; ++i) {
            auto* r = dynamic_cast<TB8SearchResult*>(Results->AddChildOfClass(&TB8SearchResult::StaticClass()));
            if (!r) break;
            r->SetLocation(TPoint{e.Left + int32_t((int64_t(e.Right - e.Left) * ((i * 37) % 500)) / 500),
                                  e.Bottom + int32_t((int64_t(e.Top - e.Bottom) * ((i * 91) % 500)) / 500)});
        }
        TB8ControlerMsg::Instance()->Post(nullptr, {msgSearchResultsChanged});
        Map->SetViewRect(TRect{17000000, 59000000, 18000000, 58200000});
        Map->SetMarkRect(TRect{17400000, 58700000, 17500000, 58600000});
        // The buffer's own format: straight alpha.
        Target.SetSize(kWidth, kHeight);
    }
    ~OverviewRig() { Map->Detach(); }
};

void BM_OverviewPaint(benchmark::State& state)
{
    OverviewRig rig(int(state.range(0)));
    if (!rig.Map->HasPicture()) return state.SkipWithError("the committed overview picture did not load");
    for (auto _ : state) {
        rig.Map->PaintTo(rig.Target);
        benchmark::DoNotOptimize(rig.Target.Image().constBits());
    }
}
BENCHMARK(BM_OverviewPaint)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond);

// Into a premultiplied image, the format the screen copy uses.
void BM_OverviewPaintPremultiplied(benchmark::State& state)
{
    OverviewRig rig(int(state.range(0)));
    if (!rig.Map->HasPicture()) return state.SkipWithError("the committed overview picture did not load");
    rig.Target.Image() = QImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        rig.Map->PaintTo(rig.Target);
        benchmark::DoNotOptimize(rig.Target.Image().constBits());
    }
}
BENCHMARK(BM_OverviewPaintPremultiplied)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_OverviewPlainDrawImage(benchmark::State& state)
{
    OverviewRig rig;
    if (!rig.Map->HasPicture()) return state.SkipWithError("the committed overview picture did not load");
    rig.Map->PaintTo(rig.Target); // builds the cache
    QImage cached = rig.Target.Image().copy();
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(0, 0, cached);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_OverviewPlainDrawImage)->Unit(benchmark::kMicrosecond);

} // namespace
