// The online map's texts:
// - the statement of a 10,000-point polygon (the points converted to
//   latitude and longitude and written with 10 decimals), beside converting
//   the same points and formatting the numbers with std::to_chars (goal:
//   within 1.5x);
// - reading a "GPF" message of 10,000 pairs, beside a plain strtod loop over
//   the same text (goal: within 1.5x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objects/QObserver.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "output/browser/B8BrowserPageText.h"
#include "output/browser/B8ControlerBrowserMap.h"
#include "platform/gui/tests/support/FakeWebBrowser.h"

namespace {

// Both text forms use this count, so the ring and the "GPF" text hold equally many points. The
// fixed bounds in PolygonBlock leave room for 99 rows of 1000 ring points; a larger count needs
// wider bounds.
constexpr int kPoints = 10000;

// Lays the points in rows of 1000, with i % 7 jittering y so that neighbours differ in both
// coordinates. Point 1234 is in row 1 at column 234: x = 17400000 + 234 * 97 = 17422698, y =
// 54200000 + 1013 + 2 = 54201015.
std::vector<TPoint> Ring()
{
    std::vector<TPoint> points;
    for (int i = 0; i < kPoints; ++i)
        points.push_back({17400000 + (i % 1000) * 97, 54200000 + (i / 1000) * 1013 + i % 7});
    return points;
}

TQMOBlock PolygonBlock(const std::vector<TPoint>& points)
{
    // Eight bytes a point, two 32-bit coordinates: 10,000 points take 80,000 bytes.
    const uint32_t length = 8u * static_cast<uint32_t>(points.size());
    TQMOBlock b(CalcMapDataBlockSize(1, length), 0);
    InitMapDataBlockForObjects(b.data(), {17400000, 54300000, 17500000, 54200000}, 1, length, 0);
    InitMapObjectEntry(GetMapObjectEntry(b.data(), 1), mokPolygon, {17400000, 54300000, 17500000, 54200000}, length,
                       0, 0);
    for (size_t i = 0; i < points.size(); ++i)
        WriteBlockPoint(GetMapObjectData(b.data(), 1), static_cast<int32_t>(i), points[i]);
    return b;
}

// QApplication keeps references to argc and argv, so they are static and the application is never
// deleted. The cast is unchecked: an instance made earlier must be a QApplication too.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
    return *static_cast<QApplication*>(QApplication::instance());
}

void BM_BrowserPolygonStatement(benchmark::State& state)
{
    App();
    auto* projection = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
    projection->CurrentProjection = mpNZTM;
    auto objects = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::Instance();
    TB8DataAccessRoots roots;
    roots.UserObjects = objects.get();
    // The roots hold a plain pointer to the tree that `objects` owns, so the access object has to
    // be released before that tree is.
    access->SetRoots(roots);
    TB8UserQMO* shapes = access->FindOrCreateUserObject("Bench", "Bench", false, true, true);
    shapes->SetProjection(mpNZTM, false);
    const TQMOBlock block = PolygonBlock(Ring());
    shapes->SetMapData(static_cast<int32_t>(block.size()), block.data());
    testsupport::FakeWebBrowser* fake = nullptr;
    testsupport::InstallFakeWebBrowser(&fake);
    QWidget panel;
    new QVBoxLayout(&panel);
    TB8ControlerBrowserMap map;
    map.Panel = &panel;
    map.CreateBrowser(1);
    // No page is loaded in this bench, so the flag is set by hand.
    map.Loaded = true;
    size_t bytes = 0;
    for (auto _ : state) {
        // Emptied each time so that the list does not grow with the iterations and back() is a
        // statement of this call.
        fake->Statements.clear();
        map.ShowMapObject(shapes, 0, 1);
        bytes = fake->Statements.back().size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    // The browser goes while its panel still exists, and `fake` must not be used after that. The
    // maker is then cleared so that later benches do not get the fake.
    map.Panel = nullptr;
    map.Browser.reset();
    platform::SetWebBrowserMaker(nullptr);
    TB8ControlerDataAccess::ReleaseInstance();
    objects.reset();
    delete projection;
    TQObserverManager::ReleaseInstance();
}
BENCHMARK(BM_BrowserPolygonStatement)->Unit(benchmark::kMillisecond);

void BM_BrowserPolygonToCharsReference(benchmark::State& state)
{
    const std::vector<TPoint> points = Ring();
    std::string out;
    for (auto _ : state) {
        out.clear();
        char buffer[64];
        for (const TPoint& p : points) {
            double latitude = 0, longitude = 0;
            BNNativeToWGS84(p, latitude, longitude);
            for (double v : {longitude, latitude}) {
                // to_chars writes no terminator, so the text's end is r.ptr. A longitude such as
                // 174.0000000000 takes 14 characters, well inside the buffer.
                const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 10);
                out.append(buffer, r.ptr);
                out += ',';
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BrowserPolygonToCharsReference)->Unit(benchmark::kMillisecond);

// Pairs are joined by "#" with none at the end, which the strtod loop relies on. to_string writes
// six decimals, enough to keep the 1e-5 step: pair 2 is "-41.000020,174.000020".
std::string PointsText()
{
    std::string text;
    for (int i = 0; i < kPoints; ++i)
        text += (i ? "#" : "") + std::to_string(-41.0 - i * 1e-5) + "," + std::to_string(174.0 + i * 1e-5);
    return text;
}

void BM_BrowserReadPointPairs(benchmark::State& state)
{
    const std::string text = PointsText();
    std::vector<TLatLng> pairs;
    for (auto _ : state) {
        pairs.clear();
        ReadPointPairs(text, cMaxPagePoints, pairs);
        benchmark::DoNotOptimize(pairs.data());
    }
    // Shows whether the whole text was read: 10,000 unless the reader stopped early.
    state.counters["pairs"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_BrowserReadPointPairs)->Unit(benchmark::kMicrosecond);

void BM_BrowserStrtodReference(benchmark::State& state)
{
    const std::string text = PointsText();
    std::vector<TLatLng> pairs;
    for (auto _ : state) {
        pairs.clear();
        const char* p = text.c_str();
        char* end = nullptr;
        while (*p) {
            TLatLng ll{};
            ll.Latitude = std::strtod(p, &end);
            p = end + 1; // ","
            ll.Longitude = std::strtod(p, &end);
            // After the last pair `end` is on the terminator and p stays there, which ends the
            // loop; one step further would read past the text.
            p = *end ? end + 1 : end; // "#"
            pairs.push_back(ll);
        }
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_BrowserStrtodReference)->Unit(benchmark::kMicrosecond);

} // namespace
