#pragma once
// Writes road networks for tests and benchmarks: the five files (".rdn"
// nodes, ".rdx" road index, ".rdp" road points, ".rnx" name index, ".rnn"
// names) from a small graph description, and a generator of grid-like
// networks of any size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace testsupport {

struct NetEdge {
    int32_t Target;
    int32_t Road;   // -1 connector
    uint8_t Class;
    int32_t Length; // negative: not to be travelled from this node
};

struct NetNode {
    TPoint Pos;
    std::vector<NetEdge> Edges;
    int32_t StoredCount = -1; // -1: the edge list's size
};

struct NetRoad {
    std::string Name; // empty: no name record
    std::vector<TPoint> Points;
};

// Class bytes: A in bits 0-1, B in 2-3, C in 4-7.
constexpr uint8_t ClassByte(int a, int b, int c) { return uint8_t(a | b << 2 | c << 4); }
// With the solver's default speeds 10 + 30 + 0 km/h, and 60 + 40 + 0.
constexpr uint8_t kLocalClass = ClassByte(1, 1, 0);
constexpr uint8_t kArterialClass = ClassByte(3, 3, 0);
// Central Wellington in NZTM decimetres: where the test networks are laid out.
constexpr TPoint kWellington{17487000, 54280000};

struct RoadNetwork {
    std::vector<NetNode> Nodes; // node n at Nodes[n - 1]
    std::vector<NetRoad> Roads; // road r at Roads[r - 1]

    int32_t AddNode(TPoint p)
    {
        Nodes.push_back({p, {}});
        return int32_t(Nodes.size());
    }
    int32_t AddRoad(const std::string& name, std::vector<TPoint> points)
    {
        Roads.push_back({name, std::move(points)});
        return int32_t(Roads.size());
    }
    // The edge stored at both ends; Length 0 or below: the straight
    // distance in metres. OneWay: only from a to b.
    void AddEdge(int32_t a, int32_t b, int32_t road, uint8_t cls = kLocalClass, int32_t length = -1,
                 bool oneWay = false)
    {
        if (length < 0) {
            const TPoint p = Nodes[a - 1].Pos, q = Nodes[b - 1].Pos;
            length = int32_t(std::lround(std::hypot(double(p.X) - q.X, double(p.Y) - q.Y) / 10));
        }
        Nodes[a - 1].Edges.push_back({b, road, cls, length});
        Nodes[b - 1].Edges.push_back({a, road, cls, oneWay ? -length : length});
    }
    void AddConnector(int32_t a, int32_t b, int32_t length = 0)
    {
        AddEdge(a, b, -1, kLocalClass, length);
    }
    // A road with one polyline through the given nodes and edges between
    // consecutive ones.
    int32_t AddStreet(const std::string& name, const std::vector<int32_t>& nodes, uint8_t cls = kLocalClass)
    {
        std::vector<TPoint> pts;
        for (int32_t n : nodes)
            pts.push_back(Nodes[n - 1].Pos);
        const int32_t road = AddRoad(name, pts);
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            AddEdge(nodes[i], nodes[i + 1], road, cls);
        return road;
    }
};

inline void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = b.empty() || std::fwrite(b.data(), b.size(), 1, f) == 1;
    return std::fclose(f) == 0 && ok;
}

struct NetworkFiles {
    std::vector<uint8_t> Rdn, Rdx, Rdp, Rnx, Rnn;
};

inline NetworkFiles EncodeNetwork(const RoadNetwork& net)
{
    NetworkFiles f;
    f.Rdn.assign(12 + net.Nodes.size() * 80, 0);
    PutI32(f.Rdn, 0, int32_t(0x02B4A547));
    PutI32(f.Rdn, 8, int32_t(net.Nodes.size()));
    for (size_t i = 0; i < net.Nodes.size(); ++i) {
        const NetNode& n = net.Nodes[i];
        const size_t r = 12 + i * 80;
        PutI32(f.Rdn, r + 4, n.Pos.X);
        PutI32(f.Rdn, r + 8, n.Pos.Y);
        PutI32(f.Rdn, r + 12, n.StoredCount >= 0 ? n.StoredCount : int32_t(n.Edges.size()));
        for (size_t e = 0; e < n.Edges.size() && e < 4; ++e) {
            const size_t q = r + 16 + e * 16;
            PutI32(f.Rdn, q, n.Edges[e].Target);
            PutI32(f.Rdn, q + 4, n.Edges[e].Road);
            f.Rdn[q + 8] = n.Edges[e].Class;
            PutI32(f.Rdn, q + 12, n.Edges[e].Length);
        }
    }
    f.Rdx.assign(12 + net.Roads.size() * 36, 0);
    f.Rnx.assign(12, 0);
    int32_t names = 0;
    for (size_t i = 0; i < net.Roads.size(); ++i) {
        const NetRoad& road = net.Roads[i];
        const size_t r = 12 + i * 36;
        if (!road.Name.empty()) {
            f.Rnx.resize(f.Rnx.size() + 5);
            PutI32(f.Rnx, f.Rnx.size() - 5, int32_t(f.Rnn.size()));
            f.Rnx.back() = uint8_t(road.Name.size());
            f.Rnn.insert(f.Rnn.end(), road.Name.begin(), road.Name.end());
            PutI32(f.Rdx, r + 20, ++names);
        }
        PutI32(f.Rdx, r + 28, int32_t(f.Rdp.size()));
        PutI32(f.Rdx, r + 32, int32_t(road.Points.size()));
        for (TPoint p : road.Points) {
            f.Rdp.resize(f.Rdp.size() + 8);
            PutI32(f.Rdp, f.Rdp.size() - 8, p.X);
            PutI32(f.Rdp, f.Rdp.size() - 4, p.Y);
        }
    }
    return f;
}

// Writes Base + ".rdn" and its four siblings; the ".rdn" path, empty on failure.
inline std::string WriteFiles(const NetworkFiles& f, const std::string& base)
{
    const bool ok = WriteBytes(base + ".rdn", f.Rdn) && WriteBytes(base + ".rdx", f.Rdx) &&
                    WriteBytes(base + ".rdp", f.Rdp) && WriteBytes(base + ".rnx", f.Rnx) &&
                    WriteBytes(base + ".rnn", f.Rnn);
    return ok ? base + ".rdn" : std::string();
}

inline std::string WriteNetwork(const RoadNetwork& net, const std::string& base)
{
    return WriteFiles(EncodeNetwork(net), base);
}

struct GridOptions {
    int32_t Columns = 20, Rows = 20;
    TPoint Origin{0, 0};
    int32_t Spacing = 2000; // decimetres between neighbours
    uint32_t Seed = 1;
    double DropShare = 0.08;    // edges left out
    double OneWayShare = 0.08;  // edges only travelled one way
    int32_t ArterialEvery = 50; // every n-th row and column is fast
    bool Junctions = false;     // each node split into two joined by a connector
};

// A grid: each row and column one named road through its nodes, edges
// between neighbours (a few dropped, a few one-way), faster arterials every
// ArterialEvery rows and columns, positions jittered a little. With
// Junctions each crossing is two nodes: the row's and the column's, joined
// by a connector.
inline RoadNetwork GenerateGrid(const GridOptions& o)
{
    RoadNetwork net;
    std::mt19937 rng(o.Seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int32_t> jitter(-o.Spacing / 5, o.Spacing / 5);
    const size_t count = size_t(o.Columns) * size_t(o.Rows);
    std::vector<int32_t> rowNode(count), colNode(count);
    for (int32_t r = 0; r < o.Rows; ++r)
        for (int32_t c = 0; c < o.Columns; ++c) {
            const TPoint p{o.Origin.X + c * o.Spacing + jitter(rng), o.Origin.Y + r * o.Spacing + jitter(rng)};
            const size_t i = size_t(r) * o.Columns + c;
            rowNode[i] = net.AddNode(p);
            if (o.Junctions) {
                colNode[i] = net.AddNode({p.X + 1, p.Y});
                net.AddConnector(rowNode[i], colNode[i]);
            } else {
                colNode[i] = rowNode[i];
            }
        }
    auto link = [&](int32_t a, int32_t b, int32_t road, uint8_t cls) {
        if (unit(rng) < o.DropShare)
            return;
        const bool oneWay = unit(rng) < o.OneWayShare;
        if (oneWay && unit(rng) < 0.5)
            net.AddEdge(b, a, road, cls, -1, true);
        else
            net.AddEdge(a, b, road, cls, -1, oneWay);
    };
    auto arterial = [&](int32_t k) { return o.ArterialEvery > 0 && k % o.ArterialEvery == 0; };
    for (int32_t r = 0; r < o.Rows; ++r) {
        std::vector<TPoint> pts;
        for (int32_t c = 0; c < o.Columns; ++c)
            pts.push_back(net.Nodes[rowNode[size_t(r) * o.Columns + c] - 1].Pos);
        const int32_t road = net.AddRoad("Row " + std::to_string(r + 1) + " Street", pts);
        const uint8_t cls = arterial(r) ? kArterialClass : kLocalClass;
        for (int32_t c = 0; c + 1 < o.Columns; ++c)
            link(rowNode[size_t(r) * o.Columns + c], rowNode[size_t(r) * o.Columns + c + 1], road, cls);
    }
    for (int32_t c = 0; c < o.Columns; ++c) {
        std::vector<TPoint> pts;
        for (int32_t r = 0; r < o.Rows; ++r)
            pts.push_back(net.Nodes[colNode[size_t(r) * o.Columns + c] - 1].Pos);
        const int32_t road = net.AddRoad("Column " + std::to_string(c + 1) + " Road", pts);
        const uint8_t cls = arterial(c) ? kArterialClass : kLocalClass;
        for (int32_t r = 0; r + 1 < o.Rows; ++r)
            link(colNode[size_t(r) * o.Columns + c], colNode[size_t(r + 1) * o.Columns + c], road, cls);
    }
    return net;
}

// Two junctions of Size nodes each, every one a chain of connectors stored
// at both ends (first A1..ASize, then B1..BSize), a few decimetres apart;
// node Ai has a road "Spur i" to Bi whose back edge is missing, so no
// relaxation from the first junction to the second finds one; the street
// "Across" joins ASize to B1 both ways. The quickest route from A1 to BSize
// runs down the first chain, across and down the second.
inline RoadNetwork GenerateJunctionClusters(int32_t size, TPoint origin = kWellington)
{
    RoadNetwork net;
    net.Nodes.reserve(size_t(size) * 2);
    for (int32_t junction = 0; junction < 2; ++junction)
        for (int32_t i = 0; i < size; ++i) {
            const int32_t n = net.AddNode({origin.X + junction * 1000 + i % 100, origin.Y + i / 100});
            if (i > 0)
                net.AddConnector(n - 1, n);
        }
    for (int32_t i = 1; i <= size; ++i) {
        const int32_t a = i, b = size + i;
        const int32_t road = net.AddRoad("Spur " + std::to_string(i), {net.Nodes[a - 1].Pos, net.Nodes[b - 1].Pos});
        net.Nodes[a - 1].Edges.push_back({b, road, kLocalClass, 100});
    }
    net.AddStreet("Across", {size, size + 1});
    return net;
}

// Two chains of connectors (junctions of up to 4096 nodes each) with roads
// from the first into the second, grown from a few bytes: the chains'
// sizes, the search's two ends, then twists, one byte per node in turn
// (back edge left out or moved to the node's chain partner, edges in
// another order, connectors stored at one end only or skipping a node).
// The top bit of the first size (bit 15) puts every road under one road
// number, as the pieces of one long road are. False for fewer than 9 bytes.
struct TwistedJunctions {
    RoadNetwork Net;
    int32_t Start = 0, Finish = 0;
};

inline bool GenerateTwistedJunctions(const uint8_t* data, size_t size, TwistedJunctions& out)
{
    if (size < 9)
        return false;
    const auto u16 = [](const uint8_t* p) { return int32_t(p[0] | p[1] << 8); };
    const int32_t sizeA = u16(data) % 4096 + 1, sizeB = u16(data + 2) % 4096 + 1;
    const bool oneRoad = data[1] & 0x80;
    const uint8_t* twists = data + 8;
    const size_t twistCount = size - 8;
    RoadNetwork& net = out.Net;
    net = {};
    net.Nodes.reserve(size_t(sizeA + sizeB));
    for (int32_t junction = 0; junction < 2; ++junction) {
        const int32_t count = junction == 0 ? sizeA : sizeB;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n = net.AddNode({junction * 1000 + i % 100, i / 100});
            if (i == 0)
                continue;
            if (twists[size_t(n) % twistCount] & 0x10)
                net.Nodes[n - 2].Edges.push_back({n, -1, kLocalClass, 0}); // one end only
            else
                net.AddConnector(n - 1, n);
        }
    }
    const auto full = [&](int32_t n) { return net.Nodes[n - 1].Edges.size() >= 4; };
    // Roads from the first junction into the second: Ai to B(i mod sizeB).
    for (int32_t a = 1; a <= sizeA; ++a) {
        const uint8_t t = twists[size_t(a) % twistCount];
        const int32_t b = sizeA + 1 + (a - 1 + t / 64) % sizeB;
        if (full(a) || full(b))
            continue;
        const int32_t road = oneRoad && !net.Roads.empty()
                                 ? 1
                                 : net.AddRoad("", {net.Nodes[a - 1].Pos, net.Nodes[b - 1].Pos});
        net.Nodes[a - 1].Edges.push_back({b, road, kLocalClass, 100});
        if (t & 0x01)
            continue; // no back edge
        // The back edge at B, or at the node after A in its chain.
        const int32_t back = (t & 0x02) && a < sizeA ? a + 1 : a;
        net.Nodes[b - 1].Edges.push_back({back, road, kLocalClass, 100});
    }
    for (int32_t n = 1; n <= int32_t(net.Nodes.size()); ++n) {
        const uint8_t t = twists[size_t(n) % twistCount];
        auto& edges = net.Nodes[n - 1].Edges;
        if ((t & 0x20) && n + 2 <= int32_t(net.Nodes.size()) && !full(n) && !full(n + 2))
            net.AddConnector(n, n + 2);
        if (!edges.empty())
            std::rotate(edges.begin(), edges.begin() + long((t >> 2) & 3) % long(edges.size()), edges.end());
    }
    const int32_t count = int32_t(net.Nodes.size());
    out.Start = u16(data + 4) % count + 1;
    out.Finish = u16(data + 6) % count + 1;
    return true;
}

} // namespace testsupport
