// The data link's hot paths, each beside a plain reference in the same run.
// BM_DataLinkFullRefresh: 100,000 rows x 10 columns (coordinates, colours,
// numbers, texts) parsed into the cache, beside a plain loop of from_chars
// and strtod over the same texts; counter ratio (cache / loop), goal at
// most 3. BM_DataLinkPaintRows: 10,000 icon rows drawn at 1920 x 1080,
// beside QPainter::drawImage of the same icon at the same places; counter
// ratio (rows / drawImage), goal at most 1.5. Each variant runs three
// times per iteration and its fastest run counts.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "display/render/QBitMapImageGrid.h"
#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageList.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns seconds. The body runs three times in a row, so it must be repeatable: the second and
// third runs start from whatever the first left, such as an already filled cache.
template <class F>
double Fastest(F&& f) {
    // Larger than any real duration, so the first run always replaces it.
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Rows of texts by column, as a workbook would hand them over.
class TVectorSheet : public TBNLinkSheet {
public:
    // Indexed by column first, then row, both from 0.
    std::vector<std::vector<std::string>> Columns;
    int32_t Rows = 0;
    std::string GetCellText(int32_t column, int32_t row) override {
        // Rows is kept apart from the vectors' lengths, so this check only protects the lookup if
        // every column holds at least Rows texts, as FillRows leaves them.
        if (column < 0 || column >= static_cast<int32_t>(Columns.size()) || row < 0 || row >= Rows) return {};
        return Columns[column][row];
    }
    void SetCellText(int32_t, int32_t, const std::string&) override {}
    // An empty sheet gives -1.
    int32_t GetLastRow() override { return Rows - 1; }
    int32_t GetSelectionTopRow() override { return -1; }
    void SelectRow(int32_t) override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
};

// The fixed seed makes repeated calls with the same arguments produce the same rows. Each pass of
// the loop must push exactly one text to each of the ten columns.
void FillRows(TVectorSheet& sheet, int32_t rows, int32_t spreadX, int32_t spreadY, const char* size) {
    std::mt19937 gen(5);
    std::uniform_int_distribution<int32_t> dx(0, spreadX), dy(0, spreadY);
    sheet.Columns.assign(10, {});
    sheet.Rows = rows;
    for (int32_t r = 0; r < rows; ++r) {
        // With r = 3, dx = 12 and dy = 50 the text is "1750012.3,5919950.5". Northings run down
        // from 5920000 while eastings run up from 1750000.
        sheet.Columns[0].push_back(std::to_string(1750000 + dx(gen)) + "." + std::to_string(r % 10) + "," +
                                   std::to_string(5920000 - dy(gen)) + ".5");
        sheet.Columns[1].push_back("");
        // Two spellings of one value: PlainParse gets 0xFF8000 from both, so odd and even rows
        // differ only in the parsing path.
        sheet.Columns[2].push_back(r % 2 ? "#FF8000" : "0:128:255");
        sheet.Columns[3].push_back(std::to_string(1 + r % 3));
        sheet.Columns[4].push_back("Yes");
        sheet.Columns[5].push_back("10");
        sheet.Columns[6].push_back("");
        sheet.Columns[7].push_back("255");
        sheet.Columns[8].push_back("12632256");
        sheet.Columns[9].push_back(size);
    }
}

// Sheet is declared before Cfg, so it is destroyed after the configuration that was given its
// address. For the same reason a Linked must not be moved once built.
struct Linked {
    TVectorSheet Sheet;
    std::unique_ptr<TBNDataLinkSheetCfg> Cfg = NewItem<TBNDataLinkSheetCfg>();
    Linked() {
        Cfg->SetSheet(&Sheet);
        Cfg->SelectLinkType(1);
        // Configuration columns count from 1 and sheet columns from 0: column 1 reads Columns[0],
        // column 10 reads Columns[9].
        for (int c = 1; c <= 10; ++c) Cfg->SetColumnSheetIndex(c, c - 1);
    }
};

// What a plain loop does with the same texts: numbers by from_chars and
// strtod, colours by hand, flags by their first letter.
int64_t PlainParse(const TVectorSheet& s) {
    // Every parsed value goes into the sum, which the caller hands to DoNotOptimize; otherwise the
    // compiler could drop the parsing.
    int64_t sum = 0;
    for (int32_t r = 0; r < s.Rows; ++r) {
        const std::string& xy = s.Columns[0][r];
        // Relies on each coordinate text having a comma, as FillRows writes it; the result is used
        // unchecked.
        const std::size_t comma = xy.find(',');
        double x = 0, y = 0;
        std::from_chars(xy.data(), xy.data() + comma, x);
        std::from_chars(xy.data() + comma + 1, xy.data() + xy.size(), y);
        sum += static_cast<int64_t>(x * 10) + static_cast<int64_t>(y * 10);
        const std::string& colour = s.Columns[2][r];
        unsigned v = 0;
        if (colour[0] == '#') {
            std::from_chars(colour.data() + 1, colour.data() + 7, v, 16);
        } else {
            const char* p = colour.data();
            const char* end = p + colour.size();
            for (int k = 0; k < 3 && p < end; ++k) {
                unsigned part = 0;
                // The + 1 steps over the colon. "0:128:255" gives 0, then 128 << 8, then 255 <<
                // 16, together 0xFF8000. After the last part p lies past end, which ends the loop.
                p = std::from_chars(p, end, part).ptr + 1;
                v |= (part & 0xFF) << (8 * k);
            }
        }
        sum += v;
        for (int c : {3, 5, 7, 8}) {
            int32_t i = 0;
            std::from_chars(s.Columns[c][r].data(), s.Columns[c][r].data() + s.Columns[c][r].size(), i);
            sum += i;
        }
        // The cast matters because toupper is undefined for negative char values.
        sum += std::toupper(static_cast<unsigned char>(s.Columns[4][r][0])) == 'Y';
        sum += static_cast<int64_t>(std::strtod(s.Columns[9][r].c_str(), nullptr));
        sum += static_cast<int64_t>(s.Columns[1][r].size() + s.Columns[6][r].size());
    }
    return sum;
}

void BM_DataLinkFullRefresh(benchmark::State& state) {
    Linked l;
    FillRows(l.Sheet, 100000, 100000, 100000, "2.5");
    TBNDataLinkTableCache cache;
    double refresh = 0, plain = 0;
    for (auto _ : state) {
        refresh += Fastest([&] {
            cache.FullRefresh(l.Cfg.get());
            benchmark::DoNotOptimize(cache.GetColumn(0)->GetValueCount());
        });
        plain += Fastest([&] { benchmark::DoNotOptimize(PlainParse(l.Sheet)); });
    }
    // Fastest adds one run's time per iteration, so only one run's cells are counted: two
    // iterations make 2,000,000 cells, although the table was parsed six times on each side.
    const double cells = static_cast<double>(state.iterations()) * 100000 * 10;
    state.counters["cache_cells_s"] = benchmark::Counter(cells / refresh);
    state.counters["plain_cells_s"] = benchmark::Counter(cells / plain);
    state.counters["ratio"] = benchmark::Counter(refresh / plain);
}
// The time the library prints covers all six runs of an iteration, both sides together; only the
// counters compare them.
BENCHMARK(BM_DataLinkFullRefresh)->Unit(benchmark::kMillisecond);

void BM_DataLinkPaintRows(benchmark::State& state) {
    constexpr int kW = 1920, kH = 1080;
    TB8ControlerDatalink* c = TB8ControlerDatalink::Instance();
    Linked l;
    // 1 pixel per metre: the view is 1,920 m wide; Size 50 m gives full 32-pixel icons.
    FillRows(l.Sheet, 10000, kW - 40, kH - 40, "50");
    TBNDataLinkTableCache& cache = c->Cache();
    // The callback refers to the local l but is stored in the singleton's cache, so it must not be
    // called once this function has returned.
    cache.ActiveConfig = [&l]() -> TBNAbsDataLinkCfg* { return l.Cfg.get(); };
    cache.FullRefresh(l.Cfg.get());
    TQBitMapImageList icons;
    icons.SetCellWidth(32);
    icons.SetCellHeight(32);
    // Three cells of 32 x 32 side by side, one for each value of r % 3.
    platform::TBitmap32 sheet(96, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x)
            sheet.SetPixel(x, y, (x % 32 < 2 || y < 2) ? platform::Color32(0xFF00FF) : platform::Color32(RGBColor(x, y, 90)));
    icons.AddSheet(sheet, 0xFF00FF);
    platform::TBitmap32 target(kW, kH);
    TQMOPaintStruc ps;
    ps.TargetBitmap = &target;
    ps.TargetCanvas = &target.Canvas();
    ps.PixelRect = {0, 0, kW, kH};
    // World units are tenths of a metre, ten to a pixel, with Top above Bottom. The 200-unit
    // margin puts icon centres at least 19 pixels from the left and top edges, so a 32-pixel icon
    // is never clipped there.
    ps.WorldRect = {17500000 - 200, 59200000 + 200, 17500000 - 200 + kW * 10, 59200000 + 200 - kH * 10};
    ps.Scale = 0.1;
    ps.IconImages = &icons;
    auto* direct = dynamic_cast<TBNAbsDataLinkCfg*>(l.Cfg->GetChild(1));
    // The reference: the same icons at the same pixels.
    std::vector<std::pair<QPoint, int>> places;
    for (int32_t r = 0; r < 10000; ++r) {
        // Places come from the parsed cache, so FullRefresh must have run before this loop.
        const TPoint p = cache.GetColumn(0)->GetPoint(r);
        // Turns a centre into the icon's top left pixel: X = 17500123 is 323 units from the left
        // edge, pixel 32, so the icon starts at 16.
        places.emplace_back(QPoint((p.X - ps.WorldRect.Left) / 10 - 16, (ps.WorldRect.Top - p.Y) / 10 - 16), r % 3);
    }
    std::vector<QImage> images;
    for (int k = 0; k < 3; ++k) images.push_back(icons.ImageList().Image(k)->Image());
    QImage reference(kW, kH, QImage::Format_ARGB32_Premultiplied);
    double rows = 0, plain = 0;
    for (auto _ : state) {
        rows += Fastest([&] {
            // Both sides clear their whole target inside the timed part, so the ratio includes
            // that cost.
            target.Clear(0xFFFFFFFF);
            direct->PaintRows(nullptr, ps);
        });
        plain += Fastest([&] {
            reference.fill(Qt::white);
            QPainter painter(&reference);
            for (const auto& [at, k] : places) painter.drawImage(at, images[k]);
        });
    }
    const double n = static_cast<double>(state.iterations()) * 10000;
    state.counters["rows_s"] = benchmark::Counter(n / rows);
    state.counters["drawImage_s"] = benchmark::Counter(n / plain);
    state.counters["ratio"] = benchmark::Counter(rows / plain);
    // Comes last, since cache and direct are used until here, and while l, which the callback
    // refers to, is still alive.
    TB8ControlerDatalink::ReleaseInstance();
}
BENCHMARK(BM_DataLinkPaintRows)->Unit(benchmark::kMillisecond);

} // namespace
