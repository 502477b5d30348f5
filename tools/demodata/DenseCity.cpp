/*
 * Generates a dense artificial town from a seed and writes it as a map container for each of two
 * projections. MakePlan lays out streets, parcels, houses, contours, labels and the coast in
 * metres around a centre, CityProjector carries them to grid decimetres, and small encoders turn
 * them into objects with a kind, bounds and stored bytes. BuildDenseCityContainer sorts these into
 * the demo layers and, cell by cell, has BuildBlock pack them. The random choices are hashes of
 * the seed and an object's own indices, so the same seed gives the same town in both projections.
 * InstallDenseCity runs this for both and saves the files.
 */
#include "tools/demodata/DenseCity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/base/QMapEnums.h"
#include "foundation/base/QSError.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXWriter.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Files.h"
#include "tools/demodata/DemoGeometry.h"

namespace {

// ---- the plan, in metres east and north of the centre -------------------------

constexpr double kCentreLatitude = -41.2865, kCentreLongitude = 174.7762;
constexpr double kHalf = 10000;             // the block is 20 km square
constexpr int kLinesEachSide = 110;         // street lines from the centre to an edge
constexpr double kSpacing = kHalf / kLinesEachSide; // about 91 m: 55 blocks to a 5 km cell
constexpr int kParcels = 30000, kBuildings = 20000, kLabels = 500, kSuburbLabels = 40;
constexpr int32_t kCityActiveBelow = 400000; // the cells show in views under 40 km
constexpr int kCells = 4;

struct XY {
    double X, Y;
};

// The coast: land lies west of it.
double CoastX(double y) { return 4500 + 1200 * std::sin(y / 2300) + 400 * std::sin(y / 700 + 1); }
// The 30 m margin keeps streets and parcels clear of the coastline. At y = 0 the coast is at about
// 4837 m, so land ends near 4807 m.
bool OnLand(XY p) { return p.X < CoastX(p.Y) - 30; }

// Unsigned arithmetic wraps by definition, so equal input gives equal bits on any platform, which
// the standard random distributions do not promise.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
// The first argument after the seed tells the uses apart: 0 and 1 for street directions, then 7,
// 11, 13, 17 and 19 for the other choices. A new use needs a number of its own, or its draws
// repeat another's. No state is kept, so the order of calls does not matter.
uint64_t Hash(uint32_t seed, int64_t a, int64_t b, int64_t c) {
    return Mix(Mix(Mix(seed ^ 0x5EED0000ull) ^ uint64_t(a)) ^ uint64_t(b) * 31 ^ uint64_t(c) * 1000003);
}
// A fraction in [0, 1).
double Unit(uint64_t h) { return double(h >> 11) / double(1ull << 53); }

const char* const kStreetNames[] = {
    "Cuba",     "Willis",   "Lambton",  "Featherston", "Victoria", "Taranaki", "Tory",     "Cambridge",
    "Kent",     "Adelaide", "Riddiford", "Rintoul",    "Mein",     "Hanson",   "Tasman",   "Owen",
    "Brougham", "Majoribanks", "Elizabeth", "Pirie",   "Hawker",   "Austin",   "Ellice",   "Devon",
    "Karori",   "Glenmore", "Aro",      "Holloway",    "Brooklyn", "Ohiro",    "Kingston", "Happy Valley",
    "Onepu",    "Coromandel", "Hamilton", "Wallace",   "Rolleston", "Webb",    "Abel Smith", "Vivian",
    "Ghuznee",  "Dixon",    "Manners",  "Wakefield",   "Harris",   "Mercer",   "Brandon",  "Johnston",
    "Waring Taylor", "Ballance", "Molesworth", "Hill", "Bowen",   "Thorndon", "Tinakori", "Grant",
};
// One row per road class, in the order of RoadClassOfLine; RoadName picks the column.
const char* const kSuffix[kDenseCityRoadClasses][3] = {
    {"Motorway", "Highway", "Motorway"}, {"Road", "Parade", "Road"}, {"Street", "Avenue", "Street"},
    {"Street", "Terrace", "Crescent"},   {"Lane", "Place", "Way"},
};
const char* const kSuburbNames[] = {
    "Te Aro",     "Thorndon",   "Kelburn",   "Karori",     "Northland", "Wadestown", "Ngaio",     "Khandallah",
    "Johnsonville", "Newlands", "Tawa",      "Brooklyn",   "Mornington", "Vogeltown", "Newtown",  "Berhampore",
    "Island Bay", "Owhiro Bay", "Kilbirnie", "Lyall Bay",  "Rongotai",  "Miramar",   "Seatoun",   "Hataitai",
    "Roseneath",  "Oriental Bay", "Mount Victoria", "Mount Cook", "Aro Valley", "Highbury", "Crofton Downs",
    "Wilton",     "Makara",     "Ohariu",    "Broadmeadows", "Churton Park", "Grenada", "Paparangi", "Woodridge",
    "Kaiwharawhara",
};

int RoadClassOfLine(int line) {
    const int k = std::abs(line);
    if (k % 40 == 0) return 0;
    if (k % 10 == 0) return 1;
    if (k % 5 == 0) return 2;
    if (k % 2 == 0) return 3;
    return 4;
}

std::string RoadName(bool northSouth, int line, int roadClass) {
    const int n = int(std::size(kStreetNames));
    const int k = line + kLinesEachSide;
    std::string name = kStreetNames[(northSouth ? k * 7 + 3 : k * 3) % n];
    if (northSouth && k / n % 2) name = std::string("Upper ") + name;
    else if (!northSouth && k / n % 2) name = std::string("North ") + name;
    return name + " " + kSuffix[roadClass][(k / 3) % 3];
}

// ---- objects --------------------------------------------------------------------

enum class Kind { Area, Line, Road, Label };

struct PlanObject {
    Kind What = Kind::Line;
    std::vector<XY> Points; // a label: one point
    std::string Text;       // a road's or a label's name (Windows-1252)
    int Class = 0;          // a road's class
    bool Coarse = false;    // also in the whole-block data set
};

struct Plan {
    std::vector<PlanObject> Parcels, Buildings, Contours, Roads, Labels;
    std::vector<XY> LandRing, Coast;
};

// Lays out the whole town without regard to a projection. The order matters in places: street
// labels are drawn from the finished roads, and the land ring is made from the finished coast.
Plan MakePlan(uint32_t seed) {
    Plan p;
    // Road parts: each street line broken at every crossing, with a slight bend.
    for (int dir = 0; dir < 2; ++dir) {
        for (int line = -kLinesEachSide; line <= kLinesEachSide; ++line) {
            const int roadClass = RoadClassOfLine(line);
            const std::string name = RoadName(dir == 1, line, roadClass);
            for (int step = -kLinesEachSide; step < kLinesEachSide; ++step) {
                const double a = step * kSpacing, b = (step + 1) * kSpacing, at = line * kSpacing;
                const XY from = dir == 0 ? XY{a, at} : XY{at, a};
                const XY to = dir == 0 ? XY{b, at} : XY{at, b};
                // A part with either end off the land is left out, so streets stop short of the
                // coast.
                if (!OnLand(from) || !OnLand(to)) continue;
                // Between -4 and 4 m, applied to the two middle points only. The ends stay on the
                // crossing, so neighbouring parts meet exactly.
                const double bend = (Unit(Hash(seed, dir, line, step)) - 0.5) * 8;
                PlanObject road;
                road.What = Kind::Road;
                road.Class = roadClass;
                road.Text = name;
                road.Coarse = roadClass <= 1;
                for (int j = 0; j <= 3; ++j) {
                    const double t = j / 3.0, off = (j == 1 || j == 2) ? bend : 0;
                    road.Points.push_back(dir == 0 ? XY{from.X + t * (to.X - from.X), at + off}
                                                   : XY{at + off, from.Y + t * (to.Y - from.Y)});
                }
                p.Roads.push_back(std::move(road));
            }
        }
    }
    // Parcels: two to a street block, in blocks taken in an order the seed shuffles.
    struct Block {
        uint64_t Order;
        int I, J;
    };
    std::vector<Block> blocks;
    for (int i = -kLinesEachSide; i < kLinesEachSide; ++i)
        for (int j = -kLinesEachSide; j < kLinesEachSide; ++j) {
            // Testing the two eastern corners is enough: land lies to the west, so the western
            // corners at the same heights are on land too.
            const XY corner{(i + 1) * kSpacing, (j + 1) * kSpacing}, low{(i + 1) * kSpacing, j * kSpacing};
            if (OnLand(corner) && OnLand(low)) blocks.push_back({Hash(seed, 7, i, j), i, j});
        }
    // The loop below takes the first kParcels / 2 blocks without a further check and would run
    // past the end of a shorter list.
    if (int(blocks.size()) * 2 < kParcels) throw EQSError("The dense town has too few street blocks");
    // Ties in Order fall back to the indices, because std::sort does not keep equal elements in a
    // defined order and the result has to be repeatable.
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        return a.Order != b.Order ? a.Order < b.Order : (a.I != b.I ? a.I < b.I : a.J < b.J);
    });
    for (int n = 0; n < kParcels / 2; ++n) {
        const Block& k = blocks[size_t(n)];
        // Of a block about 90.9 m wide, 6 m go on each side for the street, which leaves 78.9 m.
        // The halves are parted by 1 m, so a parcel is about 39 m wide.
        const double x0 = k.I * kSpacing + 6, x1 = (k.I + 1) * kSpacing - 6;
        const double y0 = k.J * kSpacing + 6, y1 = (k.J + 1) * kSpacing - 6, xm = (x0 + x1) / 2;
        for (int half = 0; half < 2; ++half) {
            const double l = half ? xm + 0.5 : x0, r = half ? x1 : xm - 0.5;
            PlanObject parcel;
            parcel.What = Kind::Area;
            parcel.Points = {{l, y0}, {r, y0}, {r, y1}, {l, y1}};
            // Two parcels to a block put the houses on the first 10000 blocks. As the blocks are
            // shuffled, the houses spread over the town.
            if (int(p.Buildings.size()) < kBuildings) {
                // A house turned a little, on the middle of its parcel.
                const uint64_t h = Hash(seed, 11, k.I * 2 + half, k.J);
                // The largest house is about 27 by 43 m. Turned by the most allowed, 0.175
                // radians, it reaches some 17.2 m sideways from the middle, still within the
                // parcel's 19.5 m.
                const double w = (r - l) * (0.4 + 0.3 * Unit(h)), d = (y1 - y0) * (0.25 + 0.3 * Unit(Mix(h)));
                const double turn = (Unit(Mix(h + 1)) - 0.5) * 0.35, c = std::cos(turn), s = std::sin(turn);
                const XY m{(l + r) / 2, (y0 + y1) / 2};
                PlanObject house;
                house.What = Kind::Area;
                for (const XY q : {XY{-w / 2, -d / 2}, XY{w / 2, -d / 2}, XY{w / 2, d / 2}, XY{-w / 2, d / 2}})
                    house.Points.push_back({m.X + q.X * c - q.Y * s, m.Y + q.X * s + q.Y * c});
                p.Buildings.push_back(std::move(house));
            }
            p.Parcels.push_back(std::move(parcel));
        }
    }
    // Contours: rings around a few hills every 20 m of height, cut into pieces
    // of about 600 m; the ground near the coast is left flat.
    const XY hills[] = {{-6500, 3500}, {-3500, -5500}, {-8000, -8000}, {-500, 7000}, {-2000, -1000}, {-8500, 8500}};
    int hill = 0;
    for (const XY c : hills) {
        const double phase = Unit(Hash(seed, 13, hill, 0)) * 6.28;
        for (int ring = 1; ring * 120.0 <= 3000; ++ring) {
            const double radius = ring * 120.0;
            const int points = std::max(24, int(2 * M_PI * radius / 25));
            PlanObject piece;
            piece.What = Kind::Line;
            // Ends the current piece: two points or more are stored as a copy, a lone point is
            // discarded, and piece is left empty for reuse. Rings 5, 10 and so on also go into the
            // whole-block data set.
            const auto finish = [&] {
                if (piece.Points.size() >= 2) {
                    piece.Coarse = ring % 5 == 0;
                    p.Contours.push_back(piece);
                }
                piece.Points.clear();
            };
            // The last step returns to the starting angle, so an uncut ring closes.
            for (int k = 0; k <= points; ++k) {
                const double a = 2 * M_PI * k / points;
                // The whole factors 3 and 7 make the wave fit the full turn without a jump. The
                // factor does not depend on the ring, so the rings of one hill are scaled copies
                // and do not cross.
                const double r = radius * (1 + 0.12 * std::sin(3 * a + phase) + 0.05 * std::sin(7 * a + hill));
                const XY q{c.X + r * std::cos(a), c.Y + r * std::sin(a)};
                if (!OnLand(q) || std::fabs(q.X) > kHalf - 1 || std::fabs(q.Y) > kHalf - 1) {
                    finish();
                    continue;
                }
                piece.Points.push_back(q);
                if (piece.Points.size() >= 24) {
                    // The next piece starts with this piece's last point, otherwise a gap of one
                    // step would show. If the ring ends right here, finish discards the lone
                    // point.
                    const XY last = q;
                    finish();
                    piece.Points.push_back(last);
                }
            }
            finish();
        }
        ++hill;
    }
    // Labels: the suburbs, then street names on road parts the seed picks.
    for (int n = 0; n < kSuburbLabels; ++n) {
        PlanObject label;
        label.What = Kind::Label;
        label.Coarse = true;
        label.Text = kSuburbNames[size_t(n) % std::size(kSuburbNames)];
        // Without a limit, but tries are few: the coast never comes west of 2900 m, so about 65 %
        // or more of the drawn area is land. The attempt number is hashed in, or each try would
        // repeat the same point.
        for (int attempt = 0;; ++attempt) {
            const uint64_t h = Hash(seed, 17, n, attempt);
            const XY q{(Unit(h) * 2 - 1) * (kHalf - 500), (Unit(Mix(h)) * 2 - 1) * (kHalf - 500)};
            if (OnLand(q)) {
                label.Points = {q};
                break;
            }
        }
        p.Labels.push_back(std::move(label));
    }
    for (int n = kSuburbLabels; n < kLabels; ++n) {
        // Needs at least one road, as the remainder is taken by their number. The label stands
        // midway between the part's ends and, not being coarse, appears only in the cells.
        const PlanObject& road = p.Roads[size_t(Hash(seed, 19, n, 0) % p.Roads.size())];
        PlanObject label;
        label.What = Kind::Label;
        label.Text = road.Text;
        label.Points = {{(road.Points.front().X + road.Points.back().X) / 2,
                         (road.Points.front().Y + road.Points.back().Y) / 2}};
        p.Labels.push_back(std::move(label));
    }
    // The land: the block west of the coast; the coast itself.
    for (double y = -kHalf; y <= kHalf; y += 50) p.Coast.push_back({CoastX(y), y});
    // Runs down the western side from the north, then up the coast from south to north; the
    // northern side closes it. The first point is not repeated, as ClipPolygonToRect expects.
    p.LandRing = {{-kHalf, kHalf}, {-kHalf, -kHalf}};
    p.LandRing.insert(p.LandRing.end(), p.Coast.begin(), p.Coast.end());
    return p;
}

// ---- the grid of a projection -----------------------------------------------------

struct CityProjector {
    int Projection;
    TPoint operator()(XY m) const {
        // A flat approximation around the centre: 1000 m north adds about 0.009 degrees. The
        // cosine is that of the centre for all points, so the square plan becomes a plain
        // rectangle in latitude and longitude.
        const double latitude = kCentreLatitude + m.Y / 110950.0;
        const double longitude = kCentreLongitude + m.X / (111320.0 * std::cos(kCentreLatitude * M_PI / 180));
        TQDoublePoint g;
        if (Projection == mpNZTM) {
            if (!LatLongToTM(latitude, longitude, g.X, g.Y)) throw EQSError("A town point NZTM cannot hold");
        } else {
            g = {LongitudeToMercatorX(longitude), LatitudeToMercatorY(latitude)};
        }
        TPoint p;
        if (!MetresToDecimetres(g.X, p.X) || !MetresToDecimetres(g.Y, p.Y)) throw EQSError("A town point off the grid");
        return p;
    }
    // Points that fall on the same decimetre after rounding are merged, so a line can come out
    // with fewer points than it had.
    TGridLine operator()(const std::vector<XY>& line) const {
        TGridLine out;
        for (XY m : line) {
            const TPoint q = (*this)(m);
            if (out.empty() || !(out.back() == q)) out.push_back(q);
        }
        return out;
    }
};

// An object as the block stores it.
struct GridObject {
    uint8_t Kind = mokPolyline;
    TRect Bounds = kEmptyRect;
    // Decides which single cell takes the object, however far its bounds reach beyond it.
    TPoint Middle{};
    bool Coarse = false;
    int Class = -1; // roads only
    std::vector<uint8_t> Data;
};

GridObject Points(uint8_t kind, const TGridLine& points, bool coarse) {
    GridObject o;
    o.Kind = kind;
    o.Bounds = PointsWorldBounds(points.data(), int32_t(points.size()));
    o.Middle = WorldRectCenter(o.Bounds);
    o.Coarse = coarse;
    o.Data = EncodePackedPoints(points, 0);
    return o;
}

GridObject Road(const PlanObject& r, const CityProjector& project) {
    const TGridLine points = project(r.Points);
    GridObject o = Points(mokNamedThickLine, points, r.Coarse);
    o.Class = r.Class;
    // The stored form is the thickness in 4 bytes, the name's length in 4, the name, then the
    // packed points made by Points above. With an 11-byte name the points begin at byte 19.
    std::vector<uint8_t> data(8 + r.Text.size());
    WriteBlockInt32(data.data(), DenseCityRoadThickness(r.Class));
    WriteBlockInt32(data.data() + 4, int32_t(r.Text.size()));
    std::memcpy(data.data() + 8, r.Text.data(), r.Text.size());
    data.insert(data.end(), o.Data.begin(), o.Data.end());
    o.Data = std::move(data);
    return o;
}

GridObject Label(const PlanObject& l, const CityProjector& project) {
    GridObject o;
    o.Kind = mokTextPoint;
    const TPoint at = project(l.Points.front());
    o.Bounds = TRect{at.X, at.Y, at.X, at.Y};
    o.Middle = at;
    o.Coarse = l.Coarse;
    // A 12-byte head and then the name, whose length is not written: it is what remains of the
    // object's data. resize clears the head bytes that are not set below.
    o.Data.resize(12 + l.Text.size());
    WriteBlockInt32(o.Data.data(), at.X);
    WriteBlockInt32(o.Data.data() + 4, at.Y);
    o.Data[8] = 1;  // centred on the place
    o.Data[10] = 2; // pixels between the place and its name
    std::memcpy(o.Data.data() + 12, l.Text.data(), l.Text.size());
    return o;
}

// The block is allocated once, so the data length is summed before anything is written. Entries
// are numbered from 1 and keep the order given, and their offsets count from the start of the data
// area. No objects give an empty block.
TQMOBlock BuildBlock(const std::vector<const GridObject*>& objects) {
    if (objects.empty()) return {};
    int64_t length = 0;
    for (const GridObject* o : objects) length += int64_t(o->Data.size());
    const int32_t count = int32_t(objects.size());
    TQMOBlock block(CalcMapDataBlockSize(count, int32_t(length)));
    InitMapDataBlockForObjects(block.data(), kEmptyRect, count, int32_t(length), 0);
    uint32_t offset = 0;
    TRect all = kEmptyRect;
    for (int32_t i = 0; i < count; ++i) {
        const GridObject& o = *objects[size_t(i)];
        InitMapObjectEntry(GetMapObjectEntry(block.data(), i + 1), o.Kind, o.Bounds, int32_t(o.Data.size()), offset, 0);
        std::memcpy(GetMapDataArea(block.data()) + offset, o.Data.data(), o.Data.size());
        offset += uint32_t(o.Data.size());
        all = UnionWorldRects(all, o.Bounds);
    }
    // The block was set up with empty bounds; the real ones are known only after the loop.
    WriteBlockRect(block.data() + 8, all);
    return block;
}

// Left and bottom edges belong to the cell, right and top do not. A middle on the line between two
// cells thus falls in exactly one, and nothing is stored twice or lost.
bool InCell(const TRect& cell, TPoint p) { return p.X >= cell.Left && p.X < cell.Right && p.Y >= cell.Bottom && p.Y < cell.Top; }

} // namespace

int32_t DenseCityRoadThickness(int roadClass) {
    static constexpr int32_t kThickness[kDenseCityRoadClasses] = {140, 100, 80, 60, 40};
    // A class outside the table takes the nearest one's thickness: -1 gives 140 and 9 gives 40.
    return kThickness[std::clamp(roadClass, 0, kDenseCityRoadClasses - 1)];
}

// The counts are of planned objects, not stored ones: a coarse object is stored in the root and
// again in a cell but counted once, and the cut pieces of land and coast are not counted.
std::vector<uint8_t> BuildDenseCityContainer(int projection, uint32_t seed, TDenseCityCounts& counts) {
    const Plan plan = MakePlan(seed);
    const CityProjector project{projection};
    counts = {};

    // By demo layer: land, lakes, rivers, coastline, towns.
    std::vector<GridObject> layers[cB8DemoLayers.size()];
    for (const PlanObject& o : plan.Parcels) layers[0].push_back(Points(mokPolygon, project(o.Points), false));
    for (const PlanObject& o : plan.Buildings) layers[1].push_back(Points(mokPolygon, project(o.Points), false));
    // Plain lines first in a block: its first object sets the pen for all.
    for (const PlanObject& o : plan.Contours) layers[2].push_back(Points(mokPolyline, project(o.Points), o.Coarse));
    // Classes 0 to 2 join the coastline's layer; the small streets follow the contours in the
    // rivers' layer, so this loop must stay behind the contour loop.
    for (const PlanObject& o : plan.Roads) layers[o.Class <= 2 ? 3 : 2].push_back(Road(o, project));
    for (const PlanObject& o : plan.Labels) layers[4].push_back(Label(o, project));
    for (const PlanObject& o : plan.Roads) ++counts.Roads[size_t(o.Class)];
    counts.Parcels = int64_t(plan.Parcels.size());
    counts.Buildings = int64_t(plan.Buildings.size());
    counts.Contours = int64_t(plan.Contours.size());
    counts.Labels = int64_t(plan.Labels.size());

    // These two stay whole and are cut for each cell. Sorted by their middle like the other
    // objects, they would appear in one cell and be absent from the rest.
    const TGridLine land = project(plan.LandRing), coast = project(plan.Coast);
    // The whole square, sea included, so that the cells are 5 km on the ground.
    const TGridLine corners = project(std::vector<XY>{{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}});
    TRect bounds = PointsWorldBounds(corners.data(), int32_t(corners.size()));
    for (const auto& layer : layers)
        for (const GridObject& o : layer) bounds = UnionWorldRects(bounds, o.Bounds);
    // 100 m to spare on each side. Cells leave out their right and top edges, so an object whose
    // middle lay on the outer border would otherwise belong to no cell.
    bounds = InflateWorldRect(bounds, 1000);
    const std::vector<TDMOGridLevel> grid{{kCells, kCells, kCityActiveBelow, kCityActiveBelow}};

    const std::string prefix = projection == mpEPSG3857 ? "WM" : "TM";
    TDMXContainerWriter writer;
    for (size_t l = 0; l < cB8DemoLayers.size(); ++l) {
        // Fills one cell of one layer. Level 0 is the whole block and takes just the coarse
        // objects; the finer cells take coarse and fine ones alike, so they stand on their own.
        auto root = BuildGridDataSet(bounds, grid, 0, [&](int level, const TRect& cell) {
            std::vector<const GridObject*> in;
            std::vector<GridObject> pieces; // the land and the coast cut to the cell
            if (l == 0) {
                // Cells overlap a little so that neighbouring fills meet without a seam.
                TGridLine part = ClipPolygonToRect(land, level == 0 ? cell : InflateWorldRect(cell, 100));
                if (part.size() >= 3) pieces.push_back(Points(mokPolygon, part, true));
            }
            if (l == 3)
                for (const TGridLine& part : ClipPolylineToRect(coast, cell)) pieces.push_back(Points(mokPolyline, part, true));
            // Pointers are taken once pieces is complete, because adding to it could move its
            // elements. The cut pieces go first, which also puts the plain coastline ahead of the
            // named roads in its block.
            for (const GridObject& o : pieces) in.push_back(&o);
            for (const GridObject& o : layers[l])
                if (level == 0 ? o.Coarse : InCell(cell, o.Middle)) in.push_back(&o);
            if (in.size() > MaxMapObjectCount) throw EQSError("A cell of the dense town holds too many objects");
            return BuildBlock(in);
        });
        writer.AddMember(DemoLayerFileName(prefix, cB8DemoAreas[0], cB8DemoLayers[l].BaseName),
                         BuildDataSetMember(root.get(), TDMOCellTableForm::Ched));
    }
    return writer.Build();
}

// Exceptions derived from std::exception end up in errorText and a false result. The projections
// are saved one after the other, so a failure in the second leaves the first file written. counts
// may be null; both passes give the same figures, since these depend on the seed alone.
bool InstallDenseCity(const std::string& dataFolder, uint32_t seed, std::string& errorText, TDenseCityCounts* counts) {
    try {
        const std::string folder = dataFolder + "/CME";
        platform::ForceDirectories(folder);
        for (int projection : {mpNZTM, mpEPSG3857}) {
            TDenseCityCounts c;
            const std::vector<uint8_t> bytes = BuildDenseCityContainer(projection, seed, c);
            if (counts) *counts = c;
            if (!SaveDataFile(folder + "/" + DemoContainerName(projection == mpNZTM ? "TM" : "WM"), bytes, errorText))
                return false;
        }
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}
