/*
 * Turns text files of shorelines, rivers and towns into a container of map data sets.
 * ReadDemoSources loads the files; BuildDemoContainer projects the points to whole decimetres,
 * sorts them by area and layer, and keeps features simplified for each level of detail. An area
 * with data then gets one grid, and each of its filled layers becomes one member whose cells
 * CellBlock fills by selecting and clipping. Levels count from 0, the coarsest, to 2, the finest,
 * and index the tolerance, margin and town tables alike. A file that cannot be opened or a point
 * that cannot be projected throws EQSError.
 */
#include "tools/demodata/DemoBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "foundation/base/QMapEnums.h"
#include "foundation/base/QSError.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXWriter.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/CodePage.h"

namespace {

std::ifstream OpenSource(const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EQSError("Cannot open " + path);
    return in;
}

// ---- levels -----------------------------------------------------------------

constexpr int kLevels = 3;
// Simplification tolerance of each level (decimetres): about a pixel where
// the level is drawn. The finest level keeps every exported point.
constexpr double kTolerance[kLevels] = {15000, 3000, 0};
// Clipped areas reach this far past their cell, so that neighbouring cells
// overlap and their fills meet without a seam.
constexpr int32_t kAreaMargin[kLevels] = {0, 40000, 10000};
// A level's cells become active below these view sizes (decimetres).
constexpr int32_t kRootActiveBelow = 8000000;  // 800 km
constexpr int32_t kLevel1ActiveBelow = 2000000; // 200 km
constexpr int32_t kRootCellSize = 2500000;      // about 250 km
// Each root cell is split 3 by 3, which makes cells of about 83 km out of 250 km.
constexpr uint16_t kLevel1Grid = 3;

// ---- projection -------------------------------------------------------------

struct Projector {
    int Projection;
    TPoint operator()(const TQDoublePoint& geo) const {
        // The sources are on WGS84, which NZGD2000 equals at this accuracy:
        // NZTM straight from latitude and longitude (no detour through the
        // NZGD49 grids, which end short of the Chathams).
        TQDoublePoint grid;
        bool ok = true;
        if (Projection == mpNZTM) {
            ok = LatLongToTM(geo.Y, geo.X, grid.X, grid.Y);
        } else {
            grid = {LongitudeToMercatorX(geo.X), LatitudeToMercatorY(geo.Y)};
        }
        if (!ok)
            throw EQSError("A point the projection cannot hold: " + std::to_string(geo.X) + " " +
                           std::to_string(geo.Y));
        TPoint p;
        if (!MetresToDecimetres(grid.X, p.X) || !MetresToDecimetres(grid.Y, p.Y))
            throw EQSError("A point outside the grid's integers");
        return p;
    }
    TGridLine operator()(const TGeoLine& line) const {
        TGridLine out;
        out.reserve(line.size());
        for (const TQDoublePoint& p : line) {
            const TPoint q = (*this)(p);
            // Neighbours that round to the same decimetre become one point. A ring still keeps its
            // closing point, because that equals the first point and not the one before it.
            if (out.empty() || !(out.back() == q)) out.push_back(q);
        }
        return out;
    }
};

// Which area a position belongs to: 1 east of the antimeridian (the
// Chathams, whatever turn their longitudes are written in), else 0.
int AreaOf(double longitude) { return NormalizeLongitude(longitude) < 0 ? 1 : 0; }

// ---- one area's features ----------------------------------------------------

enum class Shape { Area, Line, Label };

struct Feature {
    TGridLine Points;     // rings without their closing point; lines as they are
    TRect Bounds = kEmptyRect;
};

struct Town {
    TPoint At;
    std::string Name; // Windows-1252
    int MinLevel = 0; // the coarsest level that shows it
};

// One layer of one area. Labels use Towns and leave Features empty; the other kinds do the
// reverse. Bounds covers the input before simplifying, and if it stays empty the layer has no data
// and is not written.
struct LayerData {
    Shape Kind = Shape::Line;
    std::vector<Feature> Features[kLevels]; // simplified per level
    std::vector<Town> Towns;
    TRect Bounds = kEmptyRect;
};

Feature MakeFeature(TGridLine points) {
    Feature f;
    // Measured before the move below, which leaves points unspecified.
    f.Bounds = PointsWorldBounds(points.data(), static_cast<int32_t>(points.size()));
    f.Points = std::move(points);
    return f;
}

void AddRing(LayerData& layer, const TGridLine& closedRing) {
    layer.Bounds = UnionWorldRects(layer.Bounds, PointsWorldBounds(closedRing.data(), static_cast<int32_t>(closedRing.size())));
    for (int level = 0; level < kLevels; ++level) {
        TGridLine s = SimplifyLine(closedRing, kTolerance[level]);
        // At level 0 a ring whose longer side is under 15000 (1.5 km) is dropped by the test
        // below; the tolerance of 0 at level 2 switches that test off.
        const TRect b = PointsWorldBounds(s.data(), static_cast<int32_t>(s.size()));
        // Rings smaller than the level's tolerance are too small to see there.
        if (kTolerance[level] > 0 && std::max(WorldRectWidth(b), WorldRectHeight(b)) < kTolerance[level]) continue;
        if (layer.Kind == Shape::Area) {
            if (s.size() > 1 && s.front() == s.back()) s.pop_back();
            if (s.size() < 3) continue;
        }
        layer.Features[level].push_back(MakeFeature(std::move(s)));
    }
}

// Takes rivers and the outlines of rings. Unlike AddRing it leaves the closing point in place, so
// a closed outline stays closed. Lines of fewer than two points are ignored before they can widen
// the bounds.
void AddLine(LayerData& layer, const TGridLine& line) {
    if (line.size() < 2) return;
    layer.Bounds = UnionWorldRects(layer.Bounds, PointsWorldBounds(line.data(), static_cast<int32_t>(line.size())));
    for (int level = 0; level < kLevels; ++level) {
        TGridLine s = SimplifyLine(line, kTolerance[level]);
        const TRect b = PointsWorldBounds(s.data(), static_cast<int32_t>(s.size()));
        if (kTolerance[level] > 0 && std::max(WorldRectWidth(b), WorldRectHeight(b)) < kTolerance[level]) continue;
        layer.Features[level].push_back(MakeFeature(std::move(s)));
    }
}

// ---- blocks -----------------------------------------------------------------

TQMOBlock TownBlock(const std::vector<const Town*>& towns) {
    if (towns.empty()) return {};
    int64_t length = 0;
    for (const Town* t : towns) length += 12 + static_cast<int64_t>(t->Name.size());
    const int32_t count = static_cast<int32_t>(towns.size());
    TQMOBlock block(CalcMapDataBlockSize(count, static_cast<int32_t>(length)));
    InitMapDataBlockForObjects(block.data(), kEmptyRect, count, static_cast<int32_t>(length), 0);
    uint32_t offset = 0;
    TRect all = kEmptyRect;
    for (int32_t i = 0; i < count; ++i) {
        const Town& t = *towns[static_cast<size_t>(i)];
        const int32_t size = 12 + static_cast<int32_t>(t.Name.size());
        const TRect bounds{t.At.X, t.At.Y, t.At.X, t.At.Y};
        InitMapObjectEntry(GetMapObjectEntry(block.data(), i + 1), mokTextPoint, bounds, size, offset, 0);
        uint8_t* data = GetMapDataArea(block.data()) + offset;
        WriteBlockInt32(data, t.At.X);
        WriteBlockInt32(data + 4, t.At.Y);
        data[8] = 1;  // centred below the town, which stays in view
        data[9] = 0;
        data[10] = 2; // pixels between the town and its name
        data[11] = 0; // upright
        std::memcpy(data + 12, t.Name.data(), t.Name.size());
        offset += static_cast<uint32_t>(size);
        all = UnionWorldRects(all, bounds);
    }
    // The header was set up with an empty rectangle, as the bounds are known only after the loop.
    WriteBlockRect(block.data() + 8, all);
    return block;
}

TQMOBlock CellBlock(const LayerData& layer, int level, const TRect& cell) {
    if (layer.Kind == Shape::Label) {
        std::vector<const Town*> in;
        // A town on the shared edge of two cells goes to the one east or north
        // of it only (the data's bounds lie inside the grid's outer edges).
        for (const Town& t : layer.Towns)
            if (t.MinLevel <= level && PointInWorldRect(cell, t.At, true) &&
                (level == 0 || (t.At.X < cell.Right && t.At.Y < cell.Top)))
                in.push_back(&t);
        return TownBlock(in);
    }
    std::vector<TGridLine> objects;
    const bool area = layer.Kind == Shape::Area;
    // Only fills reach past the cell: at level 1 by 40000 (4 km) on each side. Lines are cut at
    // the cell's own edge, and level 0 has no neighbours to meet.
    const TRect clip = level == 0 ? cell : InflateWorldRect(cell, area ? kAreaMargin[level] : 0);
    for (const Feature& f : layer.Features[level]) {
        if (!WorldRectsIntersect(f.Bounds, clip)) continue;
        if (WorldRectContainsRect(clip, f.Bounds)) {
            // Copied, not moved: other cells may need the same feature.
            objects.push_back(f.Points);
        } else if (area) {
            TGridLine part = ClipPolygonToRect(f.Points, clip);
            if (!part.empty()) objects.push_back(std::move(part));
        } else {
            // A clipped polygon comes back as one ring, perhaps empty, whereas a line can leave
            // the cell and enter it again and so fall into several pieces.
            for (TGridLine& piece : ClipPolylineToRect(f.Points, clip)) objects.push_back(std::move(piece));
        }
    }
    return BuildPackedPointBlock(area ? mokPolygon : mokPolyline, objects, 0);
}

// Returns the number of data sets in the tree, ds included, and adds their objects to the caller's
// total, which it does not reset.
int CountDataSets(TDMOProxy* ds, int64_t& objects) {
    int n = 1;
    objects += ds->GetObjectCount();
    for (int i = 0; i < ds->GetChildCount(); ++i)
        if (auto* child = dynamic_cast<TDMOProxy*>(ds->GetChild(i))) n += CountDataSets(child, objects);
    return n;
}

// A flat approximation: degrees become kilometres, with longitude shrunk by the cosine of the mean
// latitude. At 45 degrees one degree of longitude is about 79 km.
double DistanceKm(const TTown& a, const TTown& b) {
    const double lat = (a.Latitude + b.Latitude) / 2 * M_PI / 180;
    const double dx = (a.Longitude - b.Longitude) * std::cos(lat) * 111.32;
    const double dy = (a.Latitude - b.Latitude) * 110.57;
    return std::hypot(dx, dy);
}

} // namespace

TDemoSources ReadDemoSources(const std::string& folder) {
    TDemoSources s;
    {
        auto in = OpenSource(folder, "shore.txt");
        s.Shore = ReadGmtSegments(in, "shore.txt");
    }
    {
        auto in = OpenSource(folder, "rivers.txt");
        s.Rivers = ReadGmtSegments(in, "rivers.txt");
    }
    {
        auto in = OpenSource(folder, "towns.txt");
        s.Towns = ReadTowns(in, "towns.txt");
    }
    return s;
}

// Keeps a town if it has the level's least population and no larger town lies within the level's
// spacing; on equal population the name that sorts first wins. The comparison is with all towns,
// even those not kept. Both limits shrink towards finer levels, so a town chosen at level 0 is
// also chosen at 1 and 2. The pointers refer into towns, which must outlive them.
std::vector<const TTown*> SelectTowns(const std::vector<TTown>& towns, int level) {
    static constexpr double kSpacingKm[kLevels] = {40, 12, 3};
    static constexpr int64_t kMinPopulation[kLevels] = {45000, 15000, 1};
    std::vector<const TTown*> out;
    for (const TTown& t : towns) {
        if (t.Population < kMinPopulation[level]) continue;
        bool crowded = false;
        for (const TTown& o : towns)
            if (&o != &t && (o.Population > t.Population || (o.Population == t.Population && o.Name < t.Name)) &&
                DistanceKm(o, t) < kSpacingKm[level])
                crowded = true;
        if (!crowded) out.push_back(&t);
    }
    return out;
}

std::vector<uint8_t> BuildDemoContainer(const TDemoSources& sources, int projection, TDemoReport& report) {
    const Projector project{projection};
    const std::string prefix = projection == mpEPSG3857 ? "WM" : "TM";

    // The layers of each area, in the order of the catalogue.
    LayerData layers[cB8DemoAreas.size()][cB8DemoLayers.size()];
    for (auto& area : layers) {
        area[0].Kind = Shape::Area;  // land
        area[1].Kind = Shape::Area;  // lakes
        area[2].Kind = Shape::Line;  // rivers
        area[3].Kind = Shape::Line;  // coastline
        area[4].Kind = Shape::Label; // towns
    }
    int dropped = 0;
    // These are levels of the shore source, not of detail: rings of 1 become land, those of 2
    // lakes.
    for (int level : {1, 2}) {
        int d = 0;
        for (const TGeoLine& ring : AssembleRings(sources.Shore, level, d)) {
            // The first point decides the area for the whole ring; it is not split.
            LayerData* area = layers[AreaOf(ring.front().X)];
            const TGridLine grid = project(ring);
            AddRing(area[level == 1 ? 0 : 1], grid);
            AddLine(area[3], grid);
        }
        dropped += d;
    }
    report.DroppedPieces = dropped;
    for (const TGeoSegment& river : sources.Rivers)
        if (!river.Points.empty()) AddLine(layers[AreaOf(river.Points.front().X)][2], project(river.Points));
    // Runs from finest to coarsest, so that each further hit lowers MinLevel. A town of 50000 with
    // no larger one within 40 km is added with 2, then set to 1 and last to 0.
    for (int level = kLevels - 1; level >= 0; --level)
        for (const TTown* t : SelectTowns(sources.Towns, level)) {
            LayerData& towns = layers[AreaOf(t->Longitude)][4];
            const TPoint at = project(TQDoublePoint{t->Longitude, t->Latitude});
            // Towns are recognised by projected position, so two on the same decimetre count as
            // one and keep the first name.
            auto it = std::find_if(towns.Towns.begin(), towns.Towns.end(),
                                   [&](const Town& x) { return x.At == at; });
            if (it == towns.Towns.end()) {
                towns.Towns.push_back({at, platform::Utf8ToCp1252(t->Name), level});
                towns.Bounds = UnionWorldRects(towns.Bounds, TRect{at.X, at.Y, at.X, at.Y});
            } else {
                it->MinLevel = level;
            }
        }

    TDMXContainerWriter writer;
    for (size_t a = 0; a < cB8DemoAreas.size(); ++a) {
        // One grid for all layers of an area, so that their cells coincide.
        TRect bounds = kEmptyRect;
        for (const LayerData& layer : layers[a]) bounds = UnionWorldRects(bounds, layer.Bounds);
        if (bounds == kEmptyRect) continue;
        // This kilometre of room keeps the data off the grid's outer edges. CellBlock relies on
        // it: at the finer levels a town exactly on the right or top edge would belong to no cell.
        bounds = InflateWorldRect(bounds, 10000);
        const auto cells = [](int32_t size) {
            // Rounds up, with at least one cell: 10400000 gives 5 cells, as 4 would cover only
            // 10000000.
            return static_cast<uint16_t>(std::max<int32_t>(1, (size + kRootCellSize - 1) / kRootCellSize));
        };
        const std::vector<TDMOGridLevel> grid{
            {cells(WorldRectHeight(bounds)), cells(WorldRectWidth(bounds)), kRootActiveBelow, kRootActiveBelow},
            {kLevel1Grid, kLevel1Grid, kLevel1ActiveBelow, kLevel1ActiveBelow},
        };
        for (size_t l = 0; l < cB8DemoLayers.size(); ++l) {
            const LayerData& layer = layers[a][l];
            if (layer.Bounds == kEmptyRect) continue;
            auto root = BuildGridDataSet(bounds, grid, 0, [&](int level, const TRect& cell) {
                return CellBlock(layer, level, cell);
            });
            TDemoMemberInfo info;
            info.Name = DemoLayerFileName(prefix, cB8DemoAreas[a], cB8DemoLayers[l].BaseName);
            info.DataSets = CountDataSets(root.get(), info.Objects);
            std::vector<uint8_t> bytes = BuildDataSetMember(root.get(), TDMOCellTableForm::Ched);
            // Read before the move below empties the vector.
            info.Bytes = bytes.size();
            writer.AddMember(info.Name, std::move(bytes));
            report.Members.push_back(info);
        }
    }
    return writer.Build();
}
