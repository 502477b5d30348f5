// A thumb drag on the colour picker rebuilds the colour grid and repaints
// the view for every mouse move; that must stay close to the cost of simply
// filling the same pixels with QPainter, so that the drag follows the mouse.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "mapdata/modules/QMOProxy.h"
#include "shell/properties/B8GuiPropertiesView.h"

namespace {

void EnsureApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
}

struct DragSetup {
    std::unique_ptr<TQMOProxy> target = NewItem<TQMOProxy>(nullptr, 1, "c");
    TB8GuiPropertiesView view;
    B8ColorPicker* picker = nullptr;
    QImage buffer;
    DragSetup()
    {
        view.resize(300, 50);
        auto p = std::make_unique<B8ColorPicker>(&view);
        p->SetHeight(39);
        p->SetCaption("Line");
        picker = p.get();
        view.AddPicker(std::move(p));
        view.SetTarget(target.get(), -1);
        view.RenderTo(buffer);
    }
};

void BM_ColorPickerThumbDrag(benchmark::State& state)
{
    EnsureApp();
    DragSetup s;
    const QRect ramp = s.picker->RampRect();
    const QPoint thumb = s.picker->LightnessThumbRect().center();
    s.view.HandleMouseDown(Qt::LeftButton, Qt::NoModifier, thumb.x(), thumb.y());
    int step = 0;
    for (auto _ : state) {
        const int x = ramp.left() + (step++ % ramp.width());
        s.view.HandleMouseMove(Qt::NoModifier, x, thumb.y());
        s.view.RenderTo(s.buffer);
        benchmark::DoNotOptimize(s.buffer.constBits());
    }
    s.view.HandleMouseUp(Qt::LeftButton, Qt::NoModifier, ramp.left(), thumb.y());
}
BENCHMARK(BM_ColorPickerThumbDrag);

// The same pixels (background, swatch, grid cells, ramp columns) filled
// with QPainter alone.
void BM_ColorPickerPlainFill(benchmark::State& state)
{
    EnsureApp();
    DragSetup s;
    std::vector<std::pair<QRect, QColor>> cells;
    for (int k = 0; k < s.picker->CellCount(); ++k) {
        const uint32_t c = s.picker->Cells()[k].Color;
        cells.emplace_back(s.picker->Cells()[k].Rect, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
    const QRect ramp = s.picker->RampRect();
    const QRect swatch = s.picker->SwatchRect();
    QImage img(s.buffer.size(), QImage::Format_ARGB32);
    for (auto _ : state) {
        QPainter p(&img);
        p.fillRect(img.rect(), QColor(0xF0, 0xF0, 0xF0));
        p.fillRect(swatch, Qt::red);
        for (const auto& [r, c] : cells)
            p.fillRect(r, c);
        for (int x = ramp.left(); x <= ramp.right(); ++x)
            p.fillRect(QRect(x, ramp.top(), 1, ramp.height()), QColor(x & 0xFF, x & 0xFF, x & 0xFF));
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ColorPickerPlainFill);

} // namespace
