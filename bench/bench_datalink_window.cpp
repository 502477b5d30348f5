// Repainting the data-link window's sheet: a full view of 60 rows by 20
// columns of a linked sheet with its decorations (failed cells framed red,
// colour swatches, yes/no boxes, the header buttons) beside the same view
// drawn as a plain workbook, in the same run. Goal: within 1.5 times.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>

#include <string>

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "extensions/datalink/window/B8DataLinkSpreadsheet.h"
#include "extensions/datalink/window/B8DatalinkMainFm.h"
#include "platform/sheet/WorkbookView.h"

namespace {

constexpr int kRows = 60, kCols = 20;

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
}

// One full paint of the view's cells and headers into an image.
void Paint(platform::sheet::WorkbookView& view, QImage& into) {
    into.fill(Qt::white);
    QPainter p(&into);
    view.render(&p);
}

void BM_DataLinkViewRepaint60x20(benchmark::State& state) {
    EnsureApp();
    InstallDataLinkWindow();
    TB8ControlerDatalink* controller = TB8ControlerDatalink::Instance();
    auto* form = static_cast<TB8DataLinkMainForm*>(controller->GetWindow());
    TBNLinkSpreadSheetBook* link = form->GetBook();
    platform::sheet::Workbook& book = link->Book();
    using D = TBNDataLinkDirectCfg;
    TBNDataLinkSheetCfg* cfg = form->GetActiveLinkCfg();
    cfg->SelectLinkType(1);
    // Coordinates (a few fail), three colour columns, a yes/no column.
    const int roles[][2] = {{D::dcCoordinate, 0}, {D::dcBorderColor, 2}, {D::dcShow, 4}, {D::dcFontColor, 6},
                            {D::dcFillColor, 8}, {D::dcCaption, 1}};
    for (auto [c, k] : roles) cfg->SetColumnSheetIndex(c, k);
    link->Options.ColorDisplay = 2;
    link->Options.BoolDisplay = 2;
    book.BeginUpdate();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            std::string text;
            switch (c) {
            case 0: text = r % 7 ? std::to_string(1749000 + r) + ".0,5427000.0" : "bad"; break;
            case 2:
            case 6:
            case 8: text = std::to_string(r * 4 % 256) + ":" + std::to_string(c * 10) + ":200"; break;
            case 4: text = r % 2 ? "Yes" : "No"; break;
            default: text = "R" + std::to_string(r) + "C" + std::to_string(c);
            }
            book.SetCellText(0, c, r, text);
        }
    book.EndUpdate();
    platform::sheet::WorkbookView& view = *link->View();
    view.horizontalHeader()->setDefaultSectionSize(64);
    view.verticalHeader()->setDefaultSectionSize(20);
    const int width = view.verticalHeader()->width() + kCols * 64 + 4;
    const int height = view.horizontalHeader()->height() + kRows * 20 + 4;
    form->resize(width, height + 120);
    form->show();
    QApplication::processEvents();
    view.resize(width, height);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    auto measure = [&](int rounds) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i) Paint(view, image);
        return t.nsecsElapsed() / 1e6 / rounds;
    };
    double decorated = 0, plain = 0;
    int rounds = 0;
    for (auto _ : state) {
        link->SetDecorated(true);
        Paint(view, image);
        decorated += measure(1);
        link->SetDecorated(false);
        plain += measure(1);
        ++rounds;
    }
    link->SetDecorated(true);
    state.counters["decorated_ms"] = decorated / rounds;
    state.counters["plain_ms"] = plain / rounds;
    state.counters["ratio"] = plain > 0 ? decorated / plain : 0;
    TB8ControlerDatalink::ReleaseInstance();
    TB8ControlerDatalink::WindowFactory() = nullptr;
}
BENCHMARK(BM_DataLinkViewRepaint60x20)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
