// Converting a 100,000-record polygon shapefile for the map, for three
// views (the whole extent, a region, a town), beside shapelib reading the
// same records of the same file (SHPOpen, then SHPReadObject of every
// record with its box tested against the view: no index on either side),
// and beside shapelib's in-memory quadtree (built once, outside the timing;
// SHPTreeFindLikelyShapes per view, then SHPReadObject of each hit), what a
// user who draws the same file again and again might keep. No row reads
// the .dbf: the map's read does not.
//
// The whole-extent view reads the first 65,535 records and stops: the map
// block that receives them counts its objects in a 16-bit word, so a
// layer's read can never hold more, and the shapelib rows stop at the same
// count. Six records in seven measure at most 2 pixels there, so ours keeps
// their box and skips their points; shapelib has no read of the box alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef BRAKON_HAVE_SHAPELIB
#include <shapefil.h>
#endif

#include "exchange/shapefiles/B8ControlerSHPConverter.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kColumns = 400; // records on a 400 x 250 grid
constexpr double kWest = 1100000, kSouth = 4800000, kCell = 2000; // metres
constexpr int kRingPoints = 17;     // 16 around and the closing one

void Int(std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(uint32_t(v) >> (8 * i)));
}
void BigInt(std::string& out, int32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(char(uint32_t(v) >> (8 * i)));
}
void Double(std::string& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) out.push_back(char(bits >> (8 * i)));
}

std::string Header(int32_t words, double xmin, double ymin, double xmax, double ymax) {
    std::string h;
    BigInt(h, 9994);
    for (int i = 0; i < 5; ++i) BigInt(h, 0);
    BigInt(h, words);
    Int(h, 1000);
    Int(h, 5);
    Double(h, xmin), Double(h, ymin), Double(h, xmax), Double(h, ymax);
    for (int i = 0; i < 4; ++i) Double(h, 0);
    return h;
}

// polygons.shp, .shx and .dbf (one numeric field "id"), written once.
const std::string& PolygonFile() {
    static const std::string file = [] {
        const std::string folder = (std::filesystem::temp_directory_path() / "brakon_bench_shp").string();
        std::filesystem::create_directories(folder);
        const std::string shp = folder + "/polygons.shp";
        std::string records, index;
        const int32_t content = (44 + 4 + 16 * kRingPoints) / 2;
        for (int i = 0; i < kRecords; ++i) {
            const double cx = kWest + (i % kColumns + 0.5) * kCell, cy = kSouth + (i / kColumns + 0.5) * kCell;
            const double r = 300 + (i % 7) * 90;
            BigInt(index, int32_t((100 + records.size()) / 2));
            BigInt(index, content);
            BigInt(records, i + 1);
            BigInt(records, content);
            Int(records, 5);
            Double(records, cx - r), Double(records, cy - r), Double(records, cx + r), Double(records, cy + r);
            Int(records, 1);
            Int(records, kRingPoints);
            Int(records, 0);
            for (int k = 0; k < kRingPoints; ++k) {
                const double a = -2 * M_PI * (k % (kRingPoints - 1)) / (kRingPoints - 1); // clockwise
                Double(records, cx + r * std::cos(a));
                Double(records, cy + r * std::sin(a));
            }
        }
        const double xmax = kWest + kColumns * kCell, ymax = kSouth + (kRecords / kColumns) * kCell;
        std::ofstream(shp, std::ios::binary) << Header(int32_t((100 + records.size()) / 2), kWest, kSouth, xmax, ymax)
                                             << records;
        std::ofstream(folder + "/polygons.shx", std::ios::binary)
            << Header(int32_t((100 + index.size()) / 2), kWest, kSouth, xmax, ymax) << index;
        std::string dbf(32, '\0');
        dbf[0] = 3, dbf[1] = 125, dbf[2] = 1, dbf[3] = 1;
        std::memcpy(&dbf[4], &kRecords, 4);
        const uint16_t headerLength = 32 + 32 + 1, recordLength = 1 + 10;
        std::memcpy(&dbf[8], &headerLength, 2);
        std::memcpy(&dbf[10], &recordLength, 2);
        std::string field(32, '\0');
        std::memcpy(&field[0], "id", 2);
        field[11] = 'N', field[16] = 10;
        dbf += field + "\r";
        char row[16];
        for (int i = 0; i < kRecords; ++i) {
            std::snprintf(row, sizeof row, " %10d", i + 1);
            dbf.append(row, 11);
        }
        dbf += '\x1A';
        std::ofstream(folder + "/polygons.dbf", std::ios::binary) << dbf;
        return shp;
    }();
    return file;
}

struct View {
    TRect World; // native decimetres
};

// 0 the whole file, 1 a region of 40 x 25 km, 2 a town of 4 x 2.5 km; each
// drawn 1000 pixels wide.
View ViewOf(int n) {
    const int32_t w = int32_t(kColumns * kCell * 10), h = int32_t(kRecords / kColumns * kCell * 10);
    const int32_t left = int32_t(kWest * 10), bottom = int32_t(kSouth * 10);
    const int32_t cx = left + w / 2 + 12345, cy = bottom + h / 2 + 6789;
    const int32_t div = n == 0 ? 1 : n == 1 ? 20 : 200;
    const int32_t hw = w / div / 2, hh = h / div / 2;
    return {{cx - hw, cy + hh, cx + hw, cy - hh}};
}

double ScaleOf(const View& v) { return 1000.0 / WorldRectWidth(v.World); }

void BM_ShapefileConvertForView(benchmark::State& state) {
    const std::string& file = PolygonFile();
    const View v = ViewOf(int(state.range(0)));
    const double scale = ScaleOf(v);
    const TRect grown = InflateWorldRectXY(v.World, WorldRectWidth(v.World) / 10, WorldRectHeight(v.World) / 10);
    const TRect layer{int32_t(kWest * 10), int32_t((kSouth + kRecords / kColumns * kCell) * 10),
                      int32_t((kWest + kColumns * kCell) * 10), int32_t(kSouth * 10)};
    TB8ControlerSHPConverter* c = TB8ControlerSHPConverter::Instance();
    for (auto _ : state) {
        if (c->LoadShapes(file, layer, -1, false, GetProjectionRecord(0), scale, grown) != 2)
            state.SkipWithError(c->GetLoadError().c_str());
        benchmark::DoNotOptimize(c->GetResultBlock());
    }
    state.counters["objects"] = GetMapObjectCount(c->GetResultBlock());
}
BENCHMARK(BM_ShapefileConvertForView)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Arg(2);

#ifdef BRAKON_HAVE_SHAPELIB
// The map block's object limit, which ends our read.
constexpr int kBlockObjects = 65535;

// The view grown as the map layer grows it, in the file's metres.
void ViewBoxInMetres(int n, double minXY[2], double maxXY[2]) {
    const View v = ViewOf(n);
    const TRect grown = InflateWorldRectXY(v.World, WorldRectWidth(v.World) / 10, WorldRectHeight(v.World) / 10);
    minXY[0] = grown.Left / 10.0, minXY[1] = grown.Bottom / 10.0;
    maxXY[0] = grown.Right / 10.0, maxXY[1] = grown.Top / 10.0;
}

// Our read's object count for a view, for the shapelib rows to check theirs.
int OurObjectCount(int n) {
    const View v = ViewOf(n);
    const TRect grown = InflateWorldRectXY(v.World, WorldRectWidth(v.World) / 10, WorldRectHeight(v.World) / 10);
    const TRect layer{int32_t(kWest * 10), int32_t((kSouth + kRecords / kColumns * kCell) * 10),
                      int32_t((kWest + kColumns * kCell) * 10), int32_t(kSouth * 10)};
    TB8ControlerSHPConverter* c = TB8ControlerSHPConverter::Instance();
    if (c->LoadShapes(PolygonFile(), layer, -1, false, GetProjectionRecord(0), ScaleOf(v), grown) != 2) return -1;
    return GetMapObjectCount(c->GetResultBlock());
}

bool BoxMeets(const SHPObject* o, const double minXY[2], const double maxXY[2]) {
    return o->dfXMin <= maxXY[0] && minXY[0] <= o->dfXMax && o->dfYMin <= maxXY[1] && minXY[1] <= o->dfYMax;
}

// Every record read in file order, those whose box meets the view kept,
// until as many parts as the map block holds.
void BM_ShapelibReadForView(benchmark::State& state) {
    const std::string& file = PolygonFile();
    double minXY[2], maxXY[2];
    ViewBoxInMetres(int(state.range(0)), minXY, maxXY);
    const int expected = OurObjectCount(int(state.range(0)));
    int kept = 0;
    for (auto _ : state) {
        SHPHandle shp = SHPOpen(file.c_str(), "rb");
        if (!shp) {
            state.SkipWithError("shapelib did not open the file");
            return;
        }
        int entities = 0;
        SHPGetInfo(shp, &entities, nullptr, nullptr, nullptr);
        kept = 0;
        for (int i = 0; i < entities && kept < kBlockObjects; ++i) {
            SHPObject* o = SHPReadObject(shp, i);
            if (o && BoxMeets(o, minXY, maxXY)) kept += o->nParts;
            benchmark::DoNotOptimize(o);
            SHPDestroyObject(o);
        }
        SHPClose(shp);
    }
    if (kept != expected) state.SkipWithError("shapelib kept other records than ours");
    state.counters["objects"] = kept;
}
BENCHMARK(BM_ShapelibReadForView)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Arg(2);

// The quadtree of every record's box built once; each view asks it for the
// records that may meet the view (in file order), reads them and tests
// their boxes, until as many parts as the map block holds.
void BM_ShapelibQuadtreeForView(benchmark::State& state) {
    const std::string& file = PolygonFile();
    double minXY[2], maxXY[2];
    ViewBoxInMetres(int(state.range(0)), minXY, maxXY);
    const int expected = OurObjectCount(int(state.range(0)));
    SHPHandle shp = SHPOpen(file.c_str(), "rb");
    if (!shp) {
        state.SkipWithError("shapelib did not open the file");
        return;
    }
    SHPTree* tree = SHPCreateTree(shp, 2, 0, nullptr, nullptr);
    int kept = 0;
    for (auto _ : state) {
        int hits = 0;
        int* ids = SHPTreeFindLikelyShapes(tree, minXY, maxXY, &hits);
        kept = 0;
        for (int i = 0; i < hits && kept < kBlockObjects; ++i) {
            SHPObject* o = SHPReadObject(shp, ids[i]);
            if (o && BoxMeets(o, minXY, maxXY)) kept += o->nParts;
            benchmark::DoNotOptimize(o);
            SHPDestroyObject(o);
        }
        std::free(ids);
    }
    SHPDestroyTree(tree);
    SHPClose(shp);
    if (kept != expected) state.SkipWithError("shapelib's quadtree kept other records than ours");
    state.counters["objects"] = kept;
}
BENCHMARK(BM_ShapelibQuadtreeForView)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Arg(2);
#else
void BM_ShapelibReadForView(benchmark::State& state) {
    state.SkipWithError("shapelib is missing: install libshp-dev");
}
BENCHMARK(BM_ShapelibReadForView);
#endif

} // namespace
