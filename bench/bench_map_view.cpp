// The map view's paint from its back buffer at 1920 x 1080: with a valid
// overlay (a plain repaint), and after InvalidateOverlay (the overlay
// repainted over a fresh copy of the buffer, as when an overlay changes),
// beside a plain widget that draws the same image with QPainter::drawImage,
// unchanged and changed between paints. Overlays must never wait on the
// renderer: goal, each paint within 1.5 times the plain drawImage.
// Qt draws large images on a pool of threads, so the times are wall times.
#include <benchmark/benchmark.h>

#include <cstdint>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "display/view/QMOBaseMapper.h"
#include "platform/gfx/Bitmap32.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
}

// Paints a fixed pattern; counts its passes so that the bench can show the
// renderer is not called.
class PatternRenderer : public TQMOAbsMapRenderer {
public:
    int renders = 0;
    int32_t GetBackgroundColor() const override { return 0; }
    void SetBackgroundColor(int32_t) override {}
    void InvalidateViews() override {}
    TQCBaseRenderElement* const* GetDrawnElements() const override { return nullptr; }
    int32_t GetDrawnCount() const override { return 0; }
    void AddView(TQMOBaseMapper*) override {}
    void RemoveView(TQMOBaseMapper*) override {}
    void Render(TQMOPaintStruc& ps, bool) override {
        ++renders;
        QImage& img = ps.TargetBitmap->Image();
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) line[x] = 0xFF000000u | (uint32_t((x * 7) ^ (y * 13)) & 0xFFFFFF);
        }
    }
    void PaintOnCanvas(TQMOPaintStruc&) override {}
};

// An overlay the size of the zoom controls and scale bar.
class OverlayView : public TQMOBaseMapper {
public:
    bool HasOverlay(const TRect&) override { return true; }
    void PaintOverlay(TQCBaseRenderElement* const* drawn, int32_t count) override {
        platform::TBitmap32& b = *RenderContext.TargetBitmap;
        for (int y = 1040; y < 1052; ++y)
            for (int x = 20; x < 320; ++x) b.SetPixel(x, y, 0xFFFFFFFF);
        for (int y = 20; y < 120; ++y)
            for (int x = 20; x < 44; ++x) b.SetPixel(x, y, 0xFF404040);
        TQMOBaseMapper::PaintOverlay(drawn, count);
    }
};

struct AppFirst {
    AppFirst() { EnsureApp(); }
};

struct ViewFixture {
    AppFirst app; // before any widget
    PatternRenderer renderer;
    OverlayView view;
    ViewFixture() {
        view.SetSize(kWidth, kHeight);
        view.Widget()->show();
        view.SetViewRect({0, 10800, 19200, 0}, false, false);
        view.AttachRenderer(&renderer, nullptr);
        QCoreApplication::processEvents(); // shown and exposed
        view.Widget()->repaint();
    }
    ~ViewFixture() { view.DetachRenderer(); }
};

void BM_MapViewPaintValidOverlay(benchmark::State& state) {
    ViewFixture f;
    for (auto _ : state) f.view.Widget()->repaint();
    state.counters["renders"] = f.renderer.renders;
}
BENCHMARK(BM_MapViewPaintValidOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MapViewPaintAfterInvalidateOverlay(benchmark::State& state) {
    ViewFixture f;
    for (auto _ : state) {
        f.view.InvalidateOverlay();
        f.view.Widget()->repaint();
    }
    state.counters["renders"] = f.renderer.renders;
}
BENCHMARK(BM_MapViewPaintAfterInvalidateOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: a widget that draws the same image, as plainly as Qt allows;
// with Touch the image changes before each paint, as the overlay does.
class PlainImageWidget : public QWidget {
public:
    QImage image;
    bool touch = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (touch) image.setPixel(0, 0, image.pixel(0, 0) ^ 1u);
        QPainter p(this);
        p.drawImage(0, 0, image);
    }
};

void PlainDrawImage(benchmark::State& state, bool touch) {
    ViewFixture f; // the same image as the view's buffer
    PlainImageWidget w;
    w.image = f.view.Buffer().Image().copy();
    w.touch = touch;
    w.resize(kWidth, kHeight);
    w.show();
    QCoreApplication::processEvents();
    w.repaint();
    for (auto _ : state) w.repaint();
}

void BM_PlainDrawImage(benchmark::State& state) { PlainDrawImage(state, false); }
BENCHMARK(BM_PlainDrawImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainDrawImageChanged(benchmark::State& state) { PlainDrawImage(state, true); }
BENCHMARK(BM_PlainDrawImageChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
