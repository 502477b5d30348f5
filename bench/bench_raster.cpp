// Aerial images, image effects and textures beside plain references in the
// same run:
// - full passes of the raster renderer over a four-level compiled image at
//   four zooms into 1920 x 1080, with x_plain = its time / the time of
//   decoding the same tiles with libjpeg at the same scales and drawing them
//   with QPainter::drawImage into the same rectangles (goal: below 1.2; both
//   sides timed in each iteration, in turn first, medians compared), and
//   dct_share = the part of the decoded tiles that libjpeg scaled down;
// - the image effects over 1920 x 1080, with x_plain = its time / a plain
//   per-pixel loop of the same arithmetic (goal: below 1.5);
// - the texture tiled over 1920 x 1080, with x_qt = its time /
//   QPainter::drawTiledPixmap of the same texture (goal: below 1.5).
// Every pair is timed alike: both sides in each iteration, in turn first,
// after one untimed run of each, medians compared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include "display/layers/B8RenderElementShadingFX.h"
#include "display/painters/QControlerRenderCMI.h"
#include "display/painters/tests/support/CMIFileBuilder.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Jpeg.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::TBitmap32;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int32_t X0 = 1000000, Y0 = 5000000;

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A 2048 x 1536 picture in one area at 10 dm per pixel, tiles of at most
// 256 pixels: levels 2048, 256, 32 and 4 pixels wide.
struct Fixture {
    testsupport::TempDir Dir;
    std::string Path = Dir / "bench.cmi";
    TBitmap32 Source;
    cmitest::CMIFixture Fix;
    std::unique_ptr<TQMOGeoImageProxy> Item;
    Fixture() {
        cmitest::NumberedSquares(Source, 2048, 1536, 128);
        Fix.Source = &Source;
        Fix.World = {X0, Y0, X0 + 20480, Y0 - 15360};
        Fix.Areas = {{0, 0, 2048, 1536}};
        Fix.MaxWidth = Fix.MaxHeight = 256;
        Fix.MinWidth = Fix.MinHeight = 2;
        Fix.Composites = false;
        testsupport::WriteFile(Path, cmitest::BuildCMI(Fix));
        Item = NewItem<TQMOGeoImageProxy>();
        Item->SetSourceFile(Path);
        Item->EnsureHeader(true);
    }
};

Fixture& TheFixture() {
    static Fixture f;
    return f;
}

const double kZooms[] = {0.2, 0.1, 0.025, 0.012};

TRect ViewWorld(double scale) {
    // Centred on the image.
    const int32_t cx = X0 + 10240, cy = Y0 - 7680;
    const int32_t hw = int32_t(kWidth / scale / 2), hh = int32_t(kHeight / scale / 2);
    return {cx - hw, cy + hh, cx + hw, cy - hh};
}

// The same tiles decoded by libjpeg at the same scales and drawn by QPainter.
class PlainPass {
public:
    PlainPass(double scale, TBitmap32& target) : Target(target) {
        Fixture& f = TheFixture();
        const TRect world = ViewWorld(scale), pixels{0, 0, kWidth, kHeight};
        const cmitest::AreaInfo& area = f.Fix.Layout[0];
        const TRect ar = TQControlerRenderCMI::PiecePixelRect(area.World, world, pixels, scale);
        std::vector<TQCMILevel> levels;
        for (const auto& l : area.Levels) levels.push_back({l.Width, l.Rows, l.Columns, {}});
        const cmitest::LevelInfo& level =
            area.Levels[size_t(TQControlerRenderCMI::ChooseLevel(levels, ar.Right - ar.Left))];
        Bytes = testsupport::ReadFile(f.Path);
        const double aw = double(area.World.Right) - area.World.Left, ah = double(area.World.Top) - area.World.Bottom;
        for (int c = 0; c < level.Columns; ++c)
            for (int r = 0; r < level.Rows; ++r) {
                TRect w;
                w.Left = int32_t(std::nearbyint(area.World.Left + c * aw / level.Columns));
                w.Top = int32_t(std::nearbyint(area.World.Top - r * ah / level.Rows));
                w.Right = c == level.Columns - 1 ? area.World.Right : w.Left + int32_t(std::nearbyint(aw / level.Columns));
                w.Bottom = r == level.Rows - 1 ? area.World.Bottom : w.Top - int32_t(std::nearbyint(ah / level.Rows));
                const TRect p = TQControlerRenderCMI::PiecePixelRect(w, world, pixels, scale);
                if (p.Right <= 0 || p.Bottom <= 0 || p.Left >= kWidth || p.Top >= kHeight) continue;
                const size_t t = size_t(c) * size_t(level.Rows) + size_t(r);
                const int64_t at = f.Fix.DataStart + level.TileOffsets[t];
                Jobs.push_back({reinterpret_cast<const uint8_t*>(Bytes.data()) + at,
                                size_t(level.TileOffsets[t + 1] - level.TileOffsets[t]),
                                TQControlerRenderCMI::DecodeScaleFor(p.Right - p.Left, level.Width / level.Columns),
                                QRect(p.Left, p.Top, p.Right - p.Left, p.Bottom - p.Top)});
            }
    }
    void Run() {
        QPainter painter(&Target.Image());
        for (const Job& j : Jobs) {
            platform::TJpegDecodeOptions o;
            o.ScaleDenom = j.Denom;
            platform::DecodeJpeg(j.Data, j.Size, Tile, o);
            painter.drawImage(j.Rect, Tile.Image());
        }
        painter.end();
    }

private:
    struct Job { const uint8_t* Data; size_t Size; int Denom; QRect Rect; };
    std::string Bytes;
    std::vector<Job> Jobs;
    TBitmap32& Target;
    TBitmap32 Tile;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    const size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(m), v.end());
    return v[m];
}

template <class F>
double Timed(F&& run) {
    const auto t0 = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ours_ms and the reference's median, and their ratio under the given name.
void ReportPair(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& reference,
                const char* ratioName) {
    const double o = Median(ours), r = Median(reference);
    state.counters["ours_ms"] = o * 1e3;
    state.counters["ref_ms"] = r * 1e3;
    state.counters[ratioName] = r > 0 ? o / r : 0.0;
}

// Each iteration times one pass of ours and one of the plain reference, in
// turn first, so that both see the same machine; the reported time is ours,
// and x_plain is the median of ours over the median of the reference.
void BM_RasterFullPass(benchmark::State& state) {
    EnsureApp();
    Fixture& f = TheFixture();
    const double scale = kZooms[state.range(0)];
    // Both draw into one target, so that neither gains from where its
    // frame happens to lie in memory.
    TBitmap32 target(kWidth, kHeight);
    PlainPass plain(scale, target);
    TQControlerRenderCMI renderer;
    const TRect world = ViewWorld(scale);
    auto ours = [&] {
        bool composite = false;
        renderer.BeginPass();
        renderer.DrawGeoImage(f.Item.get(), true, false, composite, scale, world, {0, 0, kWidth, kHeight}, isrNearest,
                              255, target);
        renderer.EndPass();
    };
    auto timed = [](auto&& run) {
        const auto t0 = Clock::now();
        run();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // One of each outside the timing: first-use costs land on neither side.
    ours();
    plain.Run();
    renderer.ResetStats();
    std::vector<double> oursTimes, plainTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        double o, p;
        if (oursFirst) {
            o = timed(ours);
            p = timed([&] { plain.Run(); });
        } else {
            p = timed([&] { plain.Run(); });
            o = timed(ours);
        }
        oursFirst = !oursFirst;
        oursTimes.push_back(o);
        plainTimes.push_back(p);
        state.SetIterationTime(o);
    }
    const auto& s = renderer.GetStats();
    const double oursMedian = Median(oursTimes), plainMedian = Median(plainTimes);
    state.counters["scale"] = scale;
    state.counters["tiles"] = double(s.TilesDecoded) / double(state.iterations());
    state.counters["dct_share"] =
        s.TilesDecoded ? double(s.TilesDecoded - s.DecodedAtScale[0]) / double(s.TilesDecoded) : 0.0;
    state.counters["ours_ms"] = oursMedian * 1e3;
    state.counters["plain_ms"] = plainMedian * 1e3;
    state.counters["x_plain"] = plainMedian > 0 ? oursMedian / plainMedian : 0.0;
}
BENCHMARK(BM_RasterFullPass)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- effects ------------------------------------------------------------------

void Scene(TBitmap32& b) {
    b.SetSize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) b.SetPixel(x, y, 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 3) & 0xFF) << 8 | uint32_t((x + y) & 0xFF));
}

uint8_t Clamp(double v) {
    const double r = std::nearbyint(v);
    return r < 0 ? 0 : r > 255 ? 255 : uint8_t(r);
}

// The same arithmetic as plainly as it can be written.
void PlainEffect(TBitmap32& b, int type) {
    QImage& img = b.Image();
    for (int y = 0; y < kHeight; ++y) {
        auto* p = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t c = p[x];
            const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), bl = uint8_t(c);
            if (type == seGrayScale) {
                const uint8_t l = Clamp(0.3 * r + 0.59 * g + 0.11 * bl);
                p[x] = (c & 0xFF000000u) | uint32_t(l) << 16 | uint32_t(l) << 8 | l;
            } else if (type == seSepia) {
                const uint8_t l = Clamp(0.3 * r + 0.59 * g + 0.11 * bl);
                const double fr = l <= 62 ? 1.1 : l < 192 ? 1.15 : 1.08, fb = l <= 62 ? 0.9 : l < 192 ? 0.85 : 0.93;
                p[x] = (c & 0xFF000000u) | uint32_t(Clamp(fr * l)) << 16 | uint32_t(l) << 8 | Clamp(fb * l);
            } else {
                auto k = [](uint8_t v) { return Clamp(((v / 255.0 - 0.5) * 1.96 + 0.5) * 255); };
                p[x] = (c & 0xFF000000u) | uint32_t(k(r)) << 16 | uint32_t(k(g)) << 8 | k(bl);
            }
        }
    }
}

// Ours and the plain loop each iteration, in turn first, each on its own
// copy of the scene; x_plain compares their medians.
void BM_Effects(benchmark::State& state) {
    EnsureApp();
    const int type = int(state.range(0));
    TBitmap32 b, plain;
    Scene(b);
    Scene(plain);
    auto e = NewItem<TB8RenderElementFX>();
    e->SetType(uint8_t(type));
    e->SetContrast(40);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &b.Canvas(), {0, 0, kWidth, kHeight}, {0, 1000, 1000, 0}, 1.0, false, &b);
    // One of each outside the timing.
    e->Render(ps);
    PlainEffect(plain, type);
    std::vector<double> oursTimes, plainTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        double o, p;
        if (oursFirst) {
            o = Timed([&] { e->Render(ps); });
            p = Timed([&] { PlainEffect(plain, type); });
        } else {
            p = Timed([&] { PlainEffect(plain, type); });
            o = Timed([&] { e->Render(ps); });
        }
        oursFirst = !oursFirst;
        oursTimes.push_back(o);
        plainTimes.push_back(p);
        state.SetIterationTime(o);
    }
    ReportPair(state, oursTimes, plainTimes, "x_plain");
}
BENCHMARK(BM_Effects)->Arg(seGrayScale)->Arg(seSepia)->Arg(seContrast)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ours and Qt's each iteration, in turn first, into one target; x_qt
// compares their medians.
void BM_Texture(benchmark::State& state) {
    EnsureApp();
    TBitmap32 tex(96, 96), target(kWidth, kHeight);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) tex.SetPixel(x, y, 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8);
    const QPixmap pixmap = QPixmap::fromImage(tex.Image());
    auto qt = [&] {
        QPainter p(&target.Image());
        p.setOpacity(200 / 255.0);
        p.drawTiledPixmap(QRect(0, 0, kWidth, kHeight), pixmap);
        p.end();
    };
    auto ours = [&] { TB8RenderElementFX::TileTexture(target, {0, 0, kWidth, kHeight}, tex, 200); };
    ours();
    qt();
    std::vector<double> oursTimes, qtTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        double o, q;
        if (oursFirst) {
            o = Timed(ours);
            q = Timed(qt);
        } else {
            q = Timed(qt);
            o = Timed(ours);
        }
        oursFirst = !oursFirst;
        oursTimes.push_back(o);
        qtTimes.push_back(q);
        state.SetIterationTime(o);
    }
    ReportPair(state, oursTimes, qtTimes, "x_qt");
}
BENCHMARK(BM_Texture)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
