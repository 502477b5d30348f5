#pragma once
// The quickest road route between two map points over a road network of five
// files sharing one base name: nodes ".rdn" (read whole), road index ".rdx",
// road points ".rdp", name index ".rnx" and names ".rnn" (read a piece at a
// time). The search runs inside an ellipse around the two ends, nodes taken
// in order of their travel time; the result is the node path and, per run of one road, the road's
// name and the part of its polyline the run covers.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/base/QGeom.h"
#include "platform/core/Types.h"

// "TMSIAllRoads.rdn" for a point on the South Island, else "TMNIAllRoads.rdn".
std::string RoadNetworkFileFor(TPoint p);

// Memory for the solver's large tables: in 2 MB pages where the system
// offers them, so that loading faults in a few pages instead of thousands and
// a search's scattered reads miss the address cache less.
// Aligned to Align (a power of two) whatever the size.
void* AllocateRouteTable(size_t bytes, size_t align);
void FreeRouteTable(void* p, size_t bytes, size_t align);
template <class T>
struct TRouteTableAllocator {
    using value_type = T;
    TRouteTableAllocator() = default;
    template <class U>
    TRouteTableAllocator(const TRouteTableAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateRouteTable(n * sizeof(T), alignof(T))); }
    // Elements that resize adds are left as the memory holds them, as in a
    // plain array: the loader writes every one, once.
    template <class U>
    void construct(U*) noexcept
    {
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    void deallocate(T* p, size_t n) noexcept { FreeRouteTable(p, n * sizeof(T), alignof(T)); }
    template <class U>
    bool operator==(const TRouteTableAllocator<U>&) const noexcept { return true; }
};
template <class T>
using TRouteTable = std::vector<T, TRouteTableAllocator<T>>;

class TQRouteSolver;
using TQRouteProgress = std::function<void(TQRouteSolver* sender, int percent)>;

class TQRouteSolver {
public:
    static constexpr uint32_t kNodeMagic = 0x02B4A547;
    static constexpr uint32_t kNotReached = 0xFFFFFFFFu;
    static constexpr uint16_t kImpassable = 0xFFFF;
    static constexpr int64_t kWalkBase = 1 << 16;
    static constexpr int64_t kWalkPerNode = 32;

    struct Edge {
        int32_t Target = 0; // 0 when the stored target lies outside the network
        int32_t Road = 0;   // -1 joins two nodes of one junction
        int32_t Length = 0; // metres; negative: not to be travelled from this node
        uint8_t Class = 0;
    };
    struct Node {
        int32_t X = 0, Y = 0;
        int32_t EdgeCount = 0; // 0..4
        Edge Edges[4];
    };

    TQRouteSolver();
    ~TQRouteSolver();
    TQRouteSolver(const TQRouteSolver&) = delete;
    TQRouteSolver& operator=(const TQRouteSolver&) = delete;

    void Clear();
    // False (and nothing loaded) for a missing, foreign or damaged file.
    bool LoadNetwork(const std::string& fileName);
    bool IsLoaded() const { return Loaded; }
    const std::string& GetBaseName() const { return BaseName; }
    int32_t NodeCount() const { return static_cast<int32_t>(Coords.size()); }
    Node GetNode(int32_t n) const; // 1-based

    void SetOptions(bool allowOther, bool allowFast, bool allowMedium, bool allowSlow, bool allowB3,
                    bool allowB2, bool allowB1, bool allowB0, bool reverse);
    // Seconds for an edge, at least 1 and at most 65534; 0xFFFF: impassable.
    uint16_t EdgeTime(int32_t length, uint8_t classByte) const;
    // -1 for the null point (kEmptyPoint) or with nothing loaded.
    int32_t NearestNode(TPoint p) const;
    // Flags the nodes of the search area; Count is how many.
    void MarkCandidates(int32_t start, int32_t finish, int32_t& count);
    // Inside the area of the last MarkCandidates or FindPath.
    bool IsCandidate(int32_t n) const { return Area.Set && Area.Holds(Coords[n - 1]); }
    // Node numbers from start to finish; false when the finish is not reached.
    bool FindPath(int32_t start, int32_t finish, const TQRouteProgress& progress, std::vector<int32_t>& path);
    // Travel time from the start of the last search: final for the nodes on
    // its path; kNotReached when not reached.
    uint32_t TimeOf(int32_t n) const { return Times[n - 1]; }
    // The edge of node n that leads back along the last search (1..4, 0 none).
    int PredecessorOf(int32_t n) const { return (Flags[n - 1] >> 2) & 7; }
    // Edges looked at by the walks through junctions (chains of connectors)
    // during the last search, and a road's edges weighed before a walk that
    // may link over it: each junction is walked in full once to split
    // it into parts; a walk that can find no back edge is not made, and one
    // that found none is not made again. Linking walks stop at a budget of
    // kWalkBase steps and kWalkPerNode per node of the junctions met; past
    // it a node is linked only by a back edge of its own.
    int64_t ConnectorWalkSteps() const { return WalkSteps; }
    // The route's road pieces: one name, point count and point array per run
    // of one road. False (lists empty) without a route.
    bool Solve(TPoint startPoint, TPoint finishPoint, const TQRouteProgress& progress,
               std::vector<std::string>& names, std::vector<int32_t>& pointCounts,
               std::vector<std::vector<TPoint>>& pointArrays, std::vector<int32_t>& nodePath);

    bool AllowA[4] = {true, true, true, true};
    int32_t SpeedA[4] = {5, 10, 30, 60};
    bool AllowB[4] = {true, true, true, true};
    int32_t SpeedB[4] = {10, 30, 35, 40};
    bool AllowC = true;
    int32_t SpeedC[16] = {0, 45, 40, 35, 34, 32, 30, 29, 28, 26, 24, 23, 22, 20, 18, 17};
    double SearchFactor = 1.5;

private:
    enum : uint8_t {
        fCandidate = 0x01,
        fTouched = 0x02, // candidate bit known for this search; the node is in Touched
        fPredMask = 0x1C,
        fBackPath = 0x20,
        fConnectorPath = 0x40,
        fVisited = 0x80,
    };
    // The search area: the box and the ellipse around the two end nodes.
    struct SearchArea {
        bool Set = false;
        TPoint S{}, F{};
        int64_t L = 0, Left = 0, Right = 0, Bottom = 0, Top = 0;
        bool Holds(TPoint n) const;
    };
    // One edge of a node as the search needs it, with the target's
    // position for its area test: a node's four slots fill one cache line,
    // so that taking a node reads one line and not its 80-byte record.
    // Built from the node's record when a search first takes the node.
    struct Slot {
        int32_t Target = 0; // 0 when the stored target lies outside the network
        uint16_t Time = 0;  // EdgeTime under the options in SlotOptions; kImpassable also against a one-way
        uint8_t Back = 0;   // the target's edge (1..4) that leads back; 0: look it up by the walks
        uint8_t Class = 0;
        TPoint Pos{};       // the target's position
    };
    struct alignas(64) SlotBlock {
        Slot Slots[4];
    };
    struct Options {
        bool AllowA[4], AllowB[4], AllowC;
        int32_t SpeedA[4], SpeedB[4], SpeedC[16];
        bool operator==(const Options&) const = default;
    };
    Options CurrentOptions() const;
    void ClearForLoad();
    void LinkNode(int32_t n);
    void TimeSlots();
    void ClassDivisors(double (&divisors)[256]) const;
    int EdgeCountOf(int32_t n) const { return EdgeCounts[n - 1]; }
    // Node n's record as the file holds it; after the load's checks every
    // target within the edge count is 0 or a node of the network.
    const uint8_t* Record(int32_t n) const { return Records.data() + size_t(n - 1) * kRecordBytes; }
    static int32_t RecordI32(const uint8_t* p) // little-endian; one load where the machine is too
    {
        return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                    uint32_t(p[3]) << 24);
    }
    int32_t EdgeTarget(int32_t n, int e) const { return RecordI32(Record(n) + 16 + e * 16); }
    int32_t EdgeRoad(int32_t n, int e) const { return RecordI32(Record(n) + 20 + e * 16); }
    int32_t EdgeLength(int32_t n, int e) const { return RecordI32(Record(n) + 28 + e * 16); }
    uint8_t EdgeClass(int32_t n, int e) const { return Record(n)[24 + e * 16]; }
    bool IsLinked(int32_t n) const { return (LinkedBits[size_t(n - 1) >> 6] >> ((n - 1) & 63)) & 1; }
    void SetArea(int32_t start, int32_t finish);
    // Gives n its candidate bit for this search the first time the search meets it.
    void Touch(int32_t n) { Touch(n, Coords[n - 1]); }
    void Touch(int32_t n, TPoint pos)
    {
        uint8_t& f = Flags[n - 1];
        if (!(f & fTouched)) {
            f |= uint8_t(fTouched | (Area.Holds(pos) ? fCandidate : 0));
            Touched.push_back(n);
        }
    }
    void QueueNode(int32_t n);
    void LinkByEdge(int32_t n, int e, uint32_t newTime);
    // The junctions met in this search, split into their strongly connected
    // parts (connectors may be stored at one end only, so a walk from one
    // node of a junction need not reach the others). Parts are numbered as
    // they are completed, so a part reaches only parts of lower or equal
    // number; with the lowest part holding each edge, that answers "can a
    // walk from N find this edge?" no for most walks that would find
    // nothing, and a walk that found nothing is not made again.
    struct JunctionKey {
        int32_t Junction, Node, Road;
        bool operator==(const JunctionKey&) const = default;
    };
    struct JunctionKeyHash {
        size_t operator()(const JunctionKey& k) const noexcept
        {
            uint64_t h = uint64_t(uint32_t(k.Junction)) * 0x9E3779B97F4A7C15ull;
            h ^= (uint64_t(uint32_t(k.Node)) << 32 | uint32_t(k.Road)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
            return size_t(h ^ (h >> 29));
        }
    };
    static uint64_t EdgeKey(int32_t target, int32_t road)
    {
        return uint64_t(uint32_t(target)) << 32 | uint32_t(road);
    }
    void ClearJunctions();
    // Gives every node N reaches over connectors its part, once per search.
    void AssignParts(int32_t n);
    void RecordPart(size_t firstOnStack, int32_t part);
    int32_t PartOf(int32_t n) const { return Parts.empty() ? 0 : Parts[size_t(n - 1)]; }
    // False when no walk from N (its part assigned) can find the edge to
    // Target on Road; true when one may.
    bool MayFind(int32_t n, int32_t target, int32_t road) const
    {
        const auto it = LowestHolder.find(EdgeKey(target, road));
        return it != LowestHolder.end() && it->second <= Parts[size_t(n - 1)];
    }
    bool LinkOwnEdge(int32_t a, int32_t b, int32_t road, uint32_t newTime);
    bool LinkBackEdge(int32_t a, int32_t b, int32_t road, uint32_t newTime);
    bool LinkThroughConnectors(int32_t h, int32_t target, int32_t road, uint32_t newTime);
    void RelaxEdge(int32_t h, int32_t target, int32_t road, uint32_t newTime);
    void SetPredecessor(int32_t n, int edge);

    bool Loaded = false;
    std::string BaseName;
    // The node file's records as read (targets checked), and from them
    // the positions (also for the scans over all nodes) and edge counts.
    // A load writes only these: a node's search slots are built when a
    // search first takes it (its bit in LinkedBits), so that a load costs
    // about the read and nodes no search reaches cost nothing.
    static constexpr size_t kRecordBytes = 80;
    TRouteTable<uint8_t> Records;
    TRouteTable<TPoint> Coords;
    TRouteTable<uint8_t> EdgeCounts;
    TRouteTable<SlotBlock> Slots;
    std::vector<uint64_t> LinkedBits;
    Options SlotOptions{};
    double SlotDivisors[256] = {}; // ClassDivisors under SlotOptions
    SearchArea Area;
    // Outside Touched every time is kNotReached and every flag byte 0, so a
    // search resets only the nodes the last one met; after MarkCandidates
    // flagged the whole area the next search clears everything.
    std::vector<int32_t> Touched;
    bool ClearAll = false;
    TRouteTable<uint32_t> Times;
    TRouteTable<uint8_t> Flags;
    std::vector<std::pair<uint32_t, int32_t>> Queue; // a heap of (time, node), earliest first
    std::vector<TPoint> PointBuffer;
    // Work stacks of the connector walks and the nodes they marked.
    std::vector<std::pair<int32_t, int>> WalkStack, OuterStack;
    std::vector<int32_t> Marked, OuterMarked;
    int64_t WalkSteps = 0, WalkBudget = 0;
    // Per search: each node's part (0: none yet; below 0 while the part
    // walk has it on its stack), the nodes given one, the lowest part
    // holding each edge (target, road), and per road other than a
    // connector the targets of its edges with that part.
    std::vector<int32_t> Parts;
    std::vector<int32_t> PartNodes, PartStack;
    struct PartFrame {
        int32_t Node;
        int Edge;
        int32_t Low;
    };
    std::vector<PartFrame> PartFrames;
    int32_t PartCount = 0, PartIndex = 0;
    std::unordered_map<uint64_t, int32_t> LowestHolder;
    std::unordered_map<int32_t, std::vector<std::pair<int32_t, int32_t>>> RoadTargets;
    // Walks that found nothing: {part of the start, target, road} for the
    // back-edge walks, {node, part of the target, road} for the walks
    // through the source's junction.
    std::unordered_set<JunctionKey, JunctionKeyHash> FailedWalks, FailedLinks;
};

// Cuts a road's polyline P (n points) to the part between S and E, each
// located on P within 50 units: the points written to Out (room for n + 2),
// their count returned (below 2: no piece). P may be reversed in place.
int32_t CutRoadPiece(TPoint* p, int32_t n, TPoint s, TPoint e, TPoint* out);
