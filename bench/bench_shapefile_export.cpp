// Exporting 60,000 user polygons with three attribute fields as a
// shapefile, beside ogr2ogr writing the same polygons from GeoJSON (a
// process, timed as a whole); and fetching a screen of rows at random
// places of a 1,000,000-row dBASE table, beside raw reads of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "exchange/shapefiles/B8SHPExport.h"
#include "exchange/shapefiles/QDbfIIIWriter.h"
#include "exchange/shapefiles/QDbfTable.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/objects/QMOAttributeFields.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8UserQMO.h"

namespace {

// One user collection holds at most 65,535 objects: both sides export 60,000.
constexpr int kPolygons = 60000;
constexpr int kRows = 1000000;
constexpr int kScreen = 40;

// Made on the first call and shared by all benchmarks of this process. mkdtemp writes the final
// name over the X's in place, so it needs the string's own buffer.
std::string Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "brakon_bench_shpx_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

// Squares of 100 m on a grid, 5 points each (closed).
std::vector<std::vector<TPoint>> Squares() {
    std::vector<std::vector<TPoint>> out;
    for (int i = 0; i < kPolygons; ++i) {
        // Rows of 400 squares, 20,000 units apart, in tenths of a metre: i = 401 is column 1 of
        // row 1, at x = 11,020,000 and y = 48,020,000. The corners run clockwise and the first one
        // is repeated at the end.
        const int32_t x = 11000000 + (i % 400) * 20000, y = 48000000 + (i / 400) * 20000;
        out.push_back({{x, y}, {x, y + 1000}, {x + 1000, y + 1000}, {x + 1000, y}, {x, y}});
    }
    return out;
}

// Builds the map block by hand once and returns a pointer that the static unique_ptr keeps owning,
// so callers must not delete it.
TB8UserQMO* Layer() {
    static std::unique_ptr<TB8UserQMO> layer = [] {
        auto l = NewItem<TB8UserQMO>();
        const auto squares = Squares();
        // Five points of two 32-bit coordinates make 40 bytes per polygon, 2,400,000 in all. The
        // block is sized for this up front, so the count, the offsets and the 40 below must change
        // together.
        const int32_t dataLength = kPolygons * 5 * 8;
        TQMOBlock block(CalcMapDataBlockSize(kPolygons, dataLength));
        InitMapDataBlockForObjects(block.data(), TRect{}, kPolygons, dataLength, 0);
        uint32_t offset = 0;
        for (int i = 0; i < kPolygons; ++i) {
            const auto& s = squares[size_t(i)];
            // Entries count from 1, while points are found by byte offset: the third polygon is
            // entry 3 at offset 80. The box is left, top, right, bottom with top the larger y, so
            // it takes its y values from corners 1 and 0.
            InitMapObjectEntry(GetMapObjectEntry(block.data(), i + 1), mokPolygon,
                               TRect{s[0].X, s[1].Y, s[2].X, s[0].Y}, 40, offset, 0);
            for (int p = 0; p < 5; ++p) WriteBlockPoint(GetMapDataArea(block.data()) + offset, p, s[size_t(p)]);
            offset += 40;
        }
        // The block started with an empty box, so its bounds are worked out here, after every
        // entry is in and before the layer receives the data.
        UpdateMapDataBlockBounds(block.data());
        l->SetMapData(int32_t(block.size()), block.data());
        // Bars separate the fields and percent signs the parts of one field; the values in the
        // next call follow the same field order.
        l->SetUserFieldDefs("NAME%Name%C%20|COUNT%Count%N%9|WHEN%When%D%1");
        l->SetUserFieldValues("Forest block|42|2024-03-07");
        return l;
    }();
    return layer.get();
}

void BM_ExportShapefile(benchmark::State& state) {
    TB8UserQMO* layer = Layer();
    TB8SHPExportChoice choice;
    choice.Target = Folder() + "/ours.shp";
    // The three lists run in parallel: position i in each describes the same field.
    choice.FieldNames = {"NAME", "COUNT", "WHEN"};
    choice.FieldTypes = {"C", "N", "D"};
    choice.FieldLengths = {"20", "1", "1"};
    for (auto _ : state) {
        std::vector<std::string> errors;
        benchmark::DoNotOptimize(WriteSHPExport(layer, choice, errors));
    }
}
BENCHMARK(BM_ExportShapefile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ogr2ogrFromGeoJSON(benchmark::State& state) {
    const std::string json = Folder() + "/polygons.geojson";
    if (!std::filesystem::exists(json)) {
        // The stream lives only in this block, so the file is flushed and closed before ogr2ogr
        // opens it. Later calls in the same process find the file and skip the writing.
        std::ofstream out(json);
        out << "{\"type\":\"FeatureCollection\",\"features\":[\n";
        const auto squares = Squares();
        for (int i = 0; i < kPolygons; ++i) {
            out << (i ? ",\n" : "") << "{\"type\":\"Feature\",\"properties\":{\"NAME\":\"Forest block\",\"COUNT\":42,"
                << "\"WHEN\":\"2024-03-07\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
            // The stream's default of six significant digits loses nothing here, since every
            // coordinate is a multiple of 100 below ten million: 1,100,100 is written as
            // 1.1001e+06.
            for (int p = 0; p < 5; ++p)
                out << (p ? "," : "") << "[" << squares[size_t(i)][size_t(p)].X / 10.0 << ","
                    << squares[size_t(i)][size_t(p)].Y / 10.0 << "]";
            out << "]]}}";
        }
        out << "]}\n";
    }
    const std::string command = "ogr2ogr -overwrite -f 'ESRI Shapefile' '" + Folder() + "/gdal.shp' '" + json +
                                "' > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ogr2ogr (gdal-bin) failed");
}
// The work happens in a child process, whose CPU time is not charged to this one, so wall time is
// what can be compared; the export row uses it too.
BENCHMARK(BM_Ogr2ogrFromGeoJSON)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const std::string& BigTable() {
    static const std::string file = [] {
        const std::string name = Folder() + "/big.dbf";
        TQDbfIIIWriter w;
        TQDbfWriterField* text = w.AddField("NAME", dfkText, 0, 30);
        TQDbfWriterField* n = w.AddField("N", dfkNumber, 0, 10);
        w.Open(name);
        // The text is set once and n for each row, so records differ only in their number. Close
        // comes before the name is returned, so readers get the finished file.
        text->SetText("A row of the big table");
        for (int r = 0; r < kRows; ++r) {
            n->SetNumber(r);
            w.WriteRecord();
        }
        w.Close();
        return name;
    }();
    return file;
}

void BM_DbfScreenAtRandom(benchmark::State& state) {
    TQDbfTable table;
    std::string error;
    if (!table.Open(BigTable(), error)) return state.SkipWithError(error.c_str());
    // The raw row uses the same seed, so both visit the same sequence of places.
    std::mt19937 random(7);
    for (auto _ : state) {
        // The first row is at most 999,959, so the last of the 40 is at most 999,998 and stays
        // inside the table.
        const int64_t first = int64_t(random() % (kRows - kScreen));
        size_t sum = 0;
        for (int64_t r = first; r < first + kScreen; ++r) sum += table.GetValue(r, 0).size() + table.GetValue(r, 1).size();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DbfScreenAtRandom);

void BM_RawScreenAtRandom(benchmark::State& state) {
    std::FILE* f = std::fopen(BigTable().c_str(), "rb");
    // The header is 32 bytes, 32 for each of the two fields and an end byte, 97 in all; a record
    // is a deletion flag plus 30 and 10 characters. Row 100 thus starts at 97 + 4,100 = 4,197.
    const long header = 32 + 2 * 32 + 1, record = 41;
    std::vector<char> buffer(size_t(record * kScreen));
    std::mt19937 random(7);
    for (auto _ : state) {
        const long first = long(random() % (kRows - kScreen));
        std::fseek(f, header + first * record, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
    }
    std::fclose(f);
}
BENCHMARK(BM_RawScreenAtRandom);

} // namespace
