#pragma once
// A small road network module: the six road-class layers (unique ids 114016,
// 114005, 114009, 114010, 114011, 114004) written by the program's own
// container writer into an installed fixture module, each in its own point
// packing mode, with polylines and named thick lines, in one cell of each
// layer's data set. Header-only, so that
// the benchmarks and the fuzz seeds can use it too.
//
// The area is 40000 x 30000 dm; at 0.01 pixel per decimetre it shows as
// 400 x 300 pixels (Px and Py give the native point of a pixel):
//   6 Highway (mode 0): "STATE HIGHWAY 1 (1)" along row 150, from x -50 to 450
//     (both ends outside the view);
//   5 Urban Main (mode 1): a named street grid, "QUEEN STREET" down column 100
//     and "KING STREET" down column 300, "VICTORIA AVENUE" along row 60;
//   4 Sealed (mode 2): "High Street" in three parts along row 220 (x 20..120,
//     120..220, 220..380), once more as "HIGH STREET" further down (row 280),
//     and "WESTWARD ROAD" drawn from east to west along row 250;
//   3 One Way (mode 0): an unnamed polyline, a right-angle bend from
//     (40, 20) to (40, 120) to (160, 120);
//   2 Metalled (mode 1): an unnamed polyline along row 30;
//   1 Unmetalled (mode 2): a road with a name of 300 characters along row 290.
#include <cstdint>
#include <string>
#include <vector>

#include "display/layers/tests/support/VectorModuleFixture.h"
#include "mapdata/modules/DMXWriter.h"
#include "mapdata/objects/QMOBlock.h"

namespace testsupport {

class RoadModule {
public:
    static constexpr int32_t L = 17600000, B = 59000000;
    static constexpr int32_t Width = 40000, Height = 30000;
    static constexpr double Scale = 0.01;
    static constexpr int32_t kLayerIDs[6] = {114016, 114005, 114009, 114010, 114011, 114004};

    static TRect Area() { return TRect{L, B + Height, L + Width, B}; }
    // The native point of pixel (x, y) of the 400 x 300 view.
    static int32_t Px(int32_t x) { return L + 100 * x; }
    static int32_t Py(int32_t y) { return B + 100 * (300 - y); }
    static TPoint At(int32_t x, int32_t y) { return TPoint{Px(x), Py(y)}; }
    static std::string LongName() {
        std::string s;
        while (s.size() < 300) s += "LONG ROAD NAME ";
        return s.substr(0, 300);
    }

    // Points with steps of at most 1270 dm in multiples of 10 between the
    // given ones, so that every packing mode holds them.
    static std::vector<TPoint> Densify(const std::vector<TPoint>& pts) {
        std::vector<TPoint> out;
        for (size_t i = 0; i < pts.size(); ++i) {
            if (i == 0) {
                out.push_back(pts[0]);
                continue;
            }
            const TPoint a = pts[i - 1], b = pts[i];
            const int64_t dx = int64_t(b.X) - a.X, dy = int64_t(b.Y) - a.Y;
            const int64_t steps = std::max<int64_t>(1, (std::max(std::llabs(dx), std::llabs(dy)) + 1199) / 1200);
            for (int64_t s = 1; s <= steps; ++s) {
                const int64_t x = a.X + dx * s / steps, y = a.Y + dy * s / steps;
                out.push_back(TPoint{int32_t(x / 10 * 10), int32_t(y / 10 * 10)});
            }
        }
        return out;
    }

    // Collects objects of one layer's block.
    struct BlockMaker {
        uint8_t Mode = 0;
        struct Obj {
            uint8_t Kind;
            std::vector<uint8_t> Data;
            TRect Bounds;
        };
        std::vector<Obj> Objects;

        static TRect BoundsOf(const std::vector<TPoint>& pts) {
            TRect r{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
            for (TPoint p : pts) {
                r.Left = std::min(r.Left, p.X);
                r.Right = std::max(r.Right, p.X);
                r.Top = std::max(r.Top, p.Y);
                r.Bottom = std::min(r.Bottom, p.Y);
            }
            return r;
        }
        BlockMaker& Polyline(const std::vector<TPoint>& pts) {
            const auto d = Densify(pts);
            Objects.push_back({mokPolyline, EncodePackedPoints(d, Mode), BoundsOf(d)});
            return *this;
        }
        BlockMaker& Named(const std::string& name, const std::vector<TPoint>& pts, int32_t thickness = 40) {
            const auto d = Densify(pts);
            std::vector<uint8_t> data(8 + name.size());
            WriteBlockInt32(data.data(), thickness);
            WriteBlockInt32(data.data() + 4, int32_t(name.size()));
            std::copy(name.begin(), name.end(), data.begin() + 8);
            const auto packed = EncodePackedPoints(d, Mode);
            data.insert(data.end(), packed.begin(), packed.end());
            Objects.push_back({mokNamedThickLine, std::move(data), BoundsOf(d)});
            return *this;
        }
        TQMOBlock Build(const TRect& bounds) const {
            int64_t length = 0;
            for (const Obj& o : Objects) length += int64_t(o.Data.size());
            TQMOBlock block(CalcMapDataBlockSize(int32_t(Objects.size()), int32_t(length)));
            InitMapDataBlockForObjects(block.data(), bounds, int32_t(Objects.size()), int32_t(length), 0);
            uint32_t offset = 0;
            uint8_t* area = GetMapDataArea(block.data());
            for (size_t i = 0; i < Objects.size(); ++i) {
                const Obj& o = Objects[i];
                InitMapObjectEntry(GetMapObjectEntry(block.data(), int32_t(i + 1)), o.Kind, o.Bounds,
                                   int32_t(o.Data.size()), offset, 0);
                std::copy(o.Data.begin(), o.Data.end(), area + offset);
                offset += uint32_t(o.Data.size());
            }
            UpdateMapDataBlockBounds(block.data());
            return block;
        }
    };

    // The six layers (class k at index k - 1), with the roads once for each
    // origin (the area's left and bottom; L and B when none are given).
    static std::vector<FixtureLayer> Layers(const std::vector<TPoint>& origins = {TPoint{L, B}}) {
        std::vector<BlockMaker> m(6);
        const uint8_t modes[6] = {2, 1, 0, 2, 1, 0};
        for (int k = 0; k < 6; ++k) m[size_t(k)].Mode = modes[k];
        TRect all = kEmptyRect;
        for (const TPoint o : origins) {
            auto at = [&](int32_t x, int32_t y) { return TPoint{o.X + 100 * x, o.Y + 100 * (300 - y)}; };
            m[0].Named(LongName(), {at(20, 290), at(380, 290)});
            m[1].Polyline({at(10, 30), at(390, 30)});
            m[2].Polyline({at(40, 20), at(40, 120), at(160, 120)});
            m[3].Named("High Street", {at(20, 220), at(120, 220)})
                .Named("High Street", {at(120, 220), at(220, 220)})
                .Named("High Street", {at(220, 220), at(380, 220)})
                .Named("HIGH STREET", {at(200, 280), at(390, 280)})
                .Named("WESTWARD ROAD", {at(380, 250), at(20, 250)});
            m[4].Named("QUEEN STREET", {at(100, 10), at(100, 290)})
                .Named("KING STREET", {at(300, 10), at(300, 290)})
                .Named("VICTORIA AVENUE", {at(10, 60), at(390, 60)});
            m[5].Named("STATE HIGHWAY 1 (1)", {at(-50, 150), at(450, 150)});
            // The data set reaches past the area, as the highway does.
            const TRect r{o.X - 10000, o.Y + Height, o.X + Width + 10000, o.Y};
            all = all == kEmptyRect ? r
                                    : TRect{std::min(all.Left, r.Left), std::max(all.Top, r.Top),
                                            std::max(all.Right, r.Right), std::min(all.Bottom, r.Bottom)};
        }
        std::vector<FixtureLayer> layers(6);
        for (int k = 0; k < 6; ++k) {
            FixtureLayer& l = layers[size_t(k)];
            l.Member = "TMRoads" + std::to_string(k + 1) + ".dme";
            l.UniqueID = kLayerIDs[k];
            l.Flags = 4;
            // The roads are in one cell below an empty root, so that they
            // are read only when a full pass loads the cells in view.
            const TQMOBlock block = m[size_t(k)].Build(all);
            l.Root = BuildGridDataSet(all, {TDMOGridLevel{1, 1, 1000000000, 1000000000}}, modes[k],
                                      [&](int level, const TRect&) { return level == 1 ? block : TQMOBlock{}; });
        }
        return layers;
    }
};

} // namespace testsupport
