#include "places/routes/QRouteFinding.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/base/QSError.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Files.h"

namespace {

constexpr int64_t kNodeRecord = 80;
constexpr int64_t kRoadRecord = 36;
constexpr int64_t kNameRecord = 5;
constexpr int64_t kIndexHeader = 12;

int32_t RouteI32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Rounds to nearest with halves to even (the default floating-point mode).
int64_t RoundEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// The squares of coordinate differences are exact in a double (below 2^53
// for any two points of the country), so the square root is as exact as
// hypot and several times faster over the search area's nodes.
double NodeDistance(TPoint a, TPoint b)
{
    const double dx = double(a.X) - double(b.X), dy = double(a.Y) - double(b.Y);
    return std::sqrt(dx * dx + dy * dy);
}

bool InRect(TPoint p, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return p.X >= left && p.X <= right && p.Y >= bottom && p.Y <= top;
}

// An edge's time in seconds from the divisor of its class byte (0: impassable).
inline uint16_t TimeByDivisor(int32_t length, double divisor)
{
    if (divisor == 0)
        return TQRouteSolver::kImpassable;
    // Metres / (km/h / 3.6), in whole numbers so that halves stay halves:
    // the quotient lies in 0..2^33 (the divisor is at least 10), where
    // adding and taking away 2^52 rounds it to nearest, halves to even,
    // as nearbyint does, without a library call.
    constexpr double kRound = 4503599627370496.0; // 2^52
    const double t = (std::fabs(double(length)) * 36.0 / divisor + kRound) - kRound;
    // One edge never reads as impassable however slow it is.
    if (t >= 65534)
        return 65534;
    return t < 1 ? 1 : static_cast<uint16_t>(t);
}

} // namespace

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

void* AllocateRouteTable(size_t bytes, size_t align)
{
    // Small tables in ordinary memory, but at their type's alignment (the
    // search slots are cache-line aligned).
    if (bytes < kHugePage)
        return ::operator new(bytes, std::align_val_t(align));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(std::max(kHugePage, align), rounded);
    if (!p)
        throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE); // a hint: without it the table stays in small pages
    return p;
}

void FreeRouteTable(void* p, size_t bytes, size_t align)
{
    if (bytes < kHugePage)
        ::operator delete(p, std::align_val_t(align));
    else
        std::free(p);
}

std::string RoadNetworkFileFor(TPoint p)
{
    if (InRect(p, 9658791, 55592646, 17276485, 53088471) || InRect(p, 9647946, 53095908, 17642378, 46845643))
        return "TMSIAllRoads.rdn";
    return "TMNIAllRoads.rdn";
}

TQRouteSolver::TQRouteSolver() = default;

TQRouteSolver::~TQRouteSolver() { Clear(); }

void TQRouteSolver::Clear()
{
    TRouteTable<uint8_t>().swap(Records);
    TRouteTable<TPoint>().swap(Coords);
    TRouteTable<uint8_t>().swap(EdgeCounts);
    TRouteTable<SlotBlock>().swap(Slots);
    std::vector<uint64_t>().swap(LinkedBits);
    std::vector<int32_t>().swap(Touched);
    ClearAll = false;
    Area = {};
    TRouteTable<uint32_t>().swap(Times);
    TRouteTable<uint8_t>().swap(Flags);
    std::vector<std::pair<uint32_t, int32_t>>().swap(Queue);
    std::vector<TPoint>().swap(PointBuffer);
    ClearJunctions();
    std::vector<int32_t>().swap(Parts);
    BaseName.clear();
    Loaded = false;
}

// As Clear, but the node tables keep their memory for the next load: a
// network loaded again (the other island's, then this one's) is written
// into pages already there instead of thousands of fresh ones.
void TQRouteSolver::ClearForLoad()
{
    Records.clear();
    Coords.clear();
    EdgeCounts.clear();
    Slots.clear();
    LinkedBits.clear();
    // Times and flags keep theirs too: outside Touched every time is
    // already not reached and every flag clear (after MarkCandidates,
    // ClearAll has the next search clear them all), so only the nodes the
    // last search met are reset, while their numbers still fit.
    if (!ClearAll)
        for (int32_t n : Touched) {
            Times[size_t(n - 1)] = kNotReached;
            Flags[size_t(n - 1)] = 0;
        }
    Touched.clear();
    Area = {};
    Queue.clear();
    std::vector<TPoint>().swap(PointBuffer);
    ClearJunctions();
    Parts.clear();
    BaseName.clear();
    Loaded = false;
}

bool TQRouteSolver::LoadNetwork(const std::string& fileName)
{
    ClearForLoad();
    try {
        platform::File file;
        if (!platform::FileExists(fileName) || !file.Open(fileName, platform::File::ForRead))
            return false;
        uint8_t header[12];
        if (file.ReadAt(0, header, sizeof header) != int64_t(sizeof header) ||
            uint32_t(RouteI32(header)) != kNodeMagic)
            return false;
        // The count comes from the file: it must fit what the file holds
        // before anything is allocated for it.
        const int64_t count = RouteI32(header + 8);
        const int64_t size = file.SizeAtOpen() >= 0 ? file.SizeAtOpen() : file.Size();
        if (count < 0 || size < 0 || 12 + count * kNodeRecord > size)
            return false;
        // Read in blocks straight into the record table, each block
        // checked and its positions and edge counts taken right after its
        // read. Nothing else is written per node: the search builds a
        // node's slots when it first takes the node.
        constexpr int64_t kBlock = 4096;
        Records.resize(size_t(count) * kRecordBytes);
        Coords.resize(static_cast<size_t>(count));
        EdgeCounts.resize(static_cast<size_t>(count));
        Slots.resize(static_cast<size_t>(count));
        LinkedBits.assign((size_t(count) + 63) / 64, 0);
        SlotOptions = CurrentOptions();
        ClassDivisors(SlotDivisors);
        for (int64_t first = 0; first < count; first += kBlock) {
            const int64_t records = std::min(kBlock, count - first);
            const int64_t bytes = records * kNodeRecord;
            uint8_t* block = Records.data() + first * kNodeRecord;
            if (file.ReadAt(12 + first * kNodeRecord, block, size_t(bytes)) != bytes) {
                Clear();
                return false;
            }
            // No branch on the file's values but one that a sound file
            // never takes: edge counts vary from node to node and would be
            // mispredicted.
            TPoint* coords = Coords.data() + first;
            uint8_t* counts = EdgeCounts.data() + first;
            const uint32_t last = uint32_t(count);
            for (int64_t j = 0; j < records; ++j) {
                uint8_t* r = block + j * kNodeRecord;
                coords[j] = {RecordI32(r + 4), RecordI32(r + 8)};
                const int edges = std::clamp(RecordI32(r + 12), 0, 4);
                counts[j] = uint8_t(edges);
                // A target outside the network reads as no target (0 is
                // none already). Slots beyond the count are looked at too,
                // so that a sound record costs no branch on its count.
                const bool outside = std::max({uint32_t(RecordI32(r + 16)), uint32_t(RecordI32(r + 32)),
                                               uint32_t(RecordI32(r + 48)), uint32_t(RecordI32(r + 64))}) > last;
                if (outside) [[unlikely]]
                    for (int e = 0; e < edges; ++e)
                        if (uint32_t(RecordI32(r + 16 + e * 16)) > last)
                            std::memset(r + 16 + e * 16, 0, 4);
            }
        }
        Times.resize(size_t(count), kNotReached);
        Flags.resize(size_t(count), 0);
        const size_t slash = fileName.find_last_of("/\\");
        const size_t dot = fileName.find_last_of('.');
        BaseName = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? fileName.substr(0, dot)
                                                                                           : fileName;
        Loaded = true;
        return true;
    } catch (...) {
        Clear();
        return false;
    }
}

void TQRouteSolver::SetOptions(bool allowOther, bool allowFast, bool allowMedium, bool allowSlow, bool allowB3,
                               bool allowB2, bool allowB1, bool allowB0, bool reverse)
{
    AllowC = allowOther;
    if (!reverse) {
        SpeedA[1] = 10, SpeedA[2] = 30, SpeedA[3] = 60;
        AllowA[3] = allowFast, AllowA[2] = allowMedium, AllowA[1] = allowSlow;
    } else {
        SpeedA[1] = 60, SpeedA[2] = 30, SpeedA[3] = 10;
        AllowA[1] = allowFast, AllowA[2] = allowMedium, AllowA[3] = allowSlow;
    }
    AllowB[3] = allowB3, AllowB[2] = allowB2, AllowB[1] = allowB1, AllowB[0] = allowB0;
}

TQRouteSolver::Options TQRouteSolver::CurrentOptions() const
{
    Options o{};
    std::copy(std::begin(AllowA), std::end(AllowA), o.AllowA);
    std::copy(std::begin(AllowB), std::end(AllowB), o.AllowB);
    o.AllowC = AllowC;
    std::copy(std::begin(SpeedA), std::end(SpeedA), o.SpeedA);
    std::copy(std::begin(SpeedB), std::end(SpeedB), o.SpeedB);
    std::copy(std::begin(SpeedC), std::end(SpeedC), o.SpeedC);
    return o;
}

TQRouteSolver::Node TQRouteSolver::GetNode(int32_t n) const
{
    Node node;
    node.X = Coords[n - 1].X;
    node.Y = Coords[n - 1].Y;
    node.EdgeCount = EdgeCounts[n - 1];
    for (int e = 0; e < node.EdgeCount; ++e)
        node.Edges[e] = {EdgeTarget(n, e), EdgeRoad(n, e), EdgeLength(n, e), EdgeClass(n, e)};
    return node;
}

// The search's view of a node's edges, the first time a search takes the
// node (a load does not pay for the nodes no search reaches): each target's
// position and the back edge as LinkBackEdge finds it without walking: the
// target's first edge to this node on this road, with no connector of the
// target before it (a connector sends the walk through the junction first).
void TQRouteSolver::LinkNode(int32_t n)
{
    const size_t i = size_t(n - 1);
    SlotBlock block{};
    for (int e = 0; e < EdgeCounts[i]; ++e) {
        Slot& slot = block.Slots[e];
        const int32_t t = EdgeTarget(n, e), road = EdgeRoad(n, e), length = EdgeLength(n, e);
        slot.Target = t;
        slot.Class = EdgeClass(n, e);
        slot.Time = length < 0 ? kImpassable : TimeByDivisor(length, SlotDivisors[slot.Class]);
        if (t == 0)
            continue;
        slot.Pos = Coords[size_t(t - 1)];
        for (int j = 0; j < EdgeCountOf(t); ++j) {
            const int32_t back = EdgeTarget(t, j), backRoad = EdgeRoad(t, j);
            if (back == n && backRoad == road) {
                slot.Back = uint8_t(j + 1);
                break;
            }
            if (backRoad == -1 && back != 0 && back != t)
                break;
        }
    }
    Slots[i] = block;
    LinkedBits[i >> 6] |= uint64_t(1) << (i & 63);
}

// The edges' times under the current options, when they have changed since
// the load or the last search: for the nodes a search has taken (the others
// get theirs when first taken). An edge not to be travelled from its node
// counts as impassable from there.
void TQRouteSolver::TimeSlots()
{
    SlotOptions = CurrentOptions();
    ClassDivisors(SlotDivisors);
    for (size_t w = 0; w < LinkedBits.size(); ++w)
        for (uint64_t bits = LinkedBits[w]; bits != 0; bits &= bits - 1) {
            const int32_t n = int32_t(w * 64 + size_t(std::countr_zero(bits))) + 1;
            for (int e = 0; e < EdgeCountOf(n); ++e) {
                Slot& slot = Slots[size_t(n - 1)].Slots[e];
                const int32_t length = EdgeLength(n, e);
                slot.Time = length < 0 ? kImpassable : TimeByDivisor(length, SlotDivisors[slot.Class]);
            }
        }
}

// What EdgeTime divides a length by for each class byte under the current
// options: the summed speed x 10 (km/h); 0 for an impassable class.
void TQRouteSolver::ClassDivisors(double (&divisors)[256]) const
{
    for (int c = 0; c < 256; ++c) {
        const int a = c & 3, b = (c >> 2) & 3, k = c >> 4;
        const double speed = double(SpeedA[a]) + SpeedB[b] + SpeedC[k]; // km/h
        divisors[c] = !AllowA[a] || !AllowB[b] || (k != 0 && !AllowC) || !(speed > 0) ? 0 : speed * 10.0;
    }
}

uint16_t TQRouteSolver::EdgeTime(int32_t length, uint8_t classByte) const
{
    const int a = classByte & 3, b = (classByte >> 2) & 3, c = classByte >> 4;
    if (!AllowA[a] || !AllowB[b] || (c != 0 && !AllowC))
        return kImpassable;
    const double speed = double(SpeedA[a]) + SpeedB[b] + SpeedC[c]; // km/h
    if (!(speed > 0))
        return kImpassable;
    return TimeByDivisor(length, speed * 10.0);
}

int32_t TQRouteSolver::NearestNode(TPoint p) const
{
    if (p == kEmptyPoint || !Loaded)
        return -1;
    // Squared distances order the nodes as distances do.
    double best = 9999999999.0 * 9999999999.0;
    int32_t result = -1;
    for (size_t i = 0; i < Coords.size(); ++i) {
        const double dx = double(Coords[i].X) - p.X, dy = double(Coords[i].Y) - p.Y;
        const double d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            result = static_cast<int32_t>(i + 1);
        }
    }
    return result;
}

bool TQRouteSolver::SearchArea::Holds(TPoint n) const
{
    if (n.X < Left || n.X > Right || n.Y < Bottom || n.Y > Top)
        return false;
    const auto distance = [](TPoint a, TPoint b) {
        const double dx = double(a.X) - double(b.X), dy = double(a.Y) - double(b.Y);
        return std::sqrt(dx * dx + dy * dy);
    };
    return RoundEven(distance(n, S)) + RoundEven(distance(n, F)) < L;
}

void TQRouteSolver::SetArea(int32_t start, int32_t finish)
{
    const TPoint s = Coords[start - 1];
    const TPoint f = Coords[finish - 1];
    const int64_t d = RoundEven(NodeDistance(s, f));
    const int64_t l = std::max<int64_t>(RoundEven(double(d) * SearchFactor), 10000);
    const int64_t grow = std::max<int64_t>(50000, l / 2);
    Area.Set = true;
    Area.S = s;
    Area.F = f;
    Area.L = l;
    Area.Left = std::min(s.X, f.X) - grow, Area.Right = std::max(s.X, f.X) + grow;
    Area.Bottom = std::min(s.Y, f.Y) - grow, Area.Top = std::max(s.Y, f.Y) + grow;
}

void TQRouteSolver::MarkCandidates(int32_t start, int32_t finish, int32_t& count)
{
    count = 0;
    std::fill(Flags.begin(), Flags.end(), 0);
    ClearAll = true;
    SetArea(start, finish);
    // Over the packed coordinates: the whole node table is ten times larger.
    for (size_t i = 0; i < Coords.size(); ++i)
        if (Area.Holds(Coords[i])) {
            Flags[i] = fCandidate;
            ++count;
        }
}

void TQRouteSolver::SetPredecessor(int32_t n, int edge)
{
    Flags[n - 1] = uint8_t((Flags[n - 1] & ~fPredMask) | (edge << 2));
}

// N reached at newTime back along its edge E: taken unless N already has
// a sooner time.
void TQRouteSolver::LinkByEdge(int32_t n, int e, uint32_t newTime)
{
    Touch(n);
    if (Times[n - 1] >= newTime) {
        Times[n - 1] = newTime;
        QueueNode(n);
        SetPredecessor(n, e + 1);
    }
}

void TQRouteSolver::QueueNode(int32_t n)
{
    Queue.push_back({Times[n - 1], n});
    std::push_heap(Queue.begin(), Queue.end(), std::greater<>());
}

// Looks for the edge of A (or of a node joined to A by a chain of
// connectors) that leads to B on Road, and links every node of that chain
// back with NewTime. Walked with a stack of its own: a file may hold
// connector chains of any length.
bool TQRouteSolver::LinkBackEdge(int32_t a, int32_t b, int32_t road, uint32_t newTime)
{
    // Most nodes have no connectors: when A's own edge matches before any
    // connector, the walk below would stop at it with nothing else marked;
    // without a connector it would look at A's edges alone.
    {
        bool connector = false;
        for (int e = 0; e < EdgeCountOf(a) && !connector; ++e) {
            const Edge edge{EdgeTarget(a, e), EdgeRoad(a, e)};
            if (edge.Target != 0 && edge.Target == b && edge.Road == road) {
                LinkByEdge(a, e, newTime);
                return true;
            }
            connector = edge.Road == -1 && edge.Target != 0 && edge.Target != a;
        }
        if (!connector)
            return false;
    }
    // Only a walk that can reach a holder of the edge is made, once; the
    // same goes for each connector it would follow, so that it leaves out
    // only parts of the junction where it would find nothing.
    AssignParts(a);
    if (!MayFind(a, b, road) || FailedWalks.count({PartOf(a), b, road}))
        return false;
    if (WalkSteps >= WalkBudget)
        return LinkOwnEdge(a, b, road, newTime);
    WalkStack.clear();
    Marked.clear();
    Flags[a - 1] |= fBackPath;
    Marked.push_back(a);
    WalkStack.push_back({a, 0});
    bool found = false, stopped = false;
    while (!WalkStack.empty()) {
        if (WalkSteps >= WalkBudget) {
            stopped = true;
            break;
        }
        const auto [n, e] = WalkStack.back();
        if (e >= EdgeCountOf(n)) {
            WalkStack.pop_back();
            if (!WalkStack.empty())
                ++WalkStack.back().second;
            continue;
        }
        ++WalkSteps;
        const Edge edge{EdgeTarget(n, e), EdgeRoad(n, e)};
        if (edge.Target != 0 && edge.Target == b && edge.Road == road) {
            found = true;
            break;
        }
        if (edge.Road == -1 && edge.Target != 0 && !(Flags[edge.Target - 1] & fBackPath) &&
            MayFind(edge.Target, b, road)) {
            Flags[edge.Target - 1] |= fBackPath;
            Marked.push_back(edge.Target);
            WalkStack.push_back({edge.Target, 0});
            continue;
        }
        ++WalkStack.back().second;
    }
    if (found)
        for (size_t i = WalkStack.size(); i-- > 0;) {
            const auto [n, e] = WalkStack[i];
            LinkByEdge(n, e, newTime);
        }
    for (int32_t n : Marked)
        Flags[n - 1] &= ~fBackPath;
    if (stopped)
        return LinkOwnEdge(a, b, road, newTime);
    // Every node of A's part reaches what A reaches: none of them finds it.
    if (!found)
        FailedWalks.insert({PartOf(a), b, road});
    return found;
}

// Past the walks' budget: A linked by its own edge to B on Road, if any.
bool TQRouteSolver::LinkOwnEdge(int32_t a, int32_t b, int32_t road, uint32_t newTime)
{
    for (int e = 0; e < EdgeCountOf(a); ++e)
        if (EdgeTarget(a, e) == b && EdgeRoad(a, e) == road) {
            LinkByEdge(a, e, newTime);
            return true;
        }
    return false;
}

// Looks through the junction of H (its connector chains) for a node Y to
// which Target's edge on Road leads back; links Target's side to Y and Y to
// the node of the chain it was reached from. Walked with a stack of its own.
bool TQRouteSolver::LinkThroughConnectors(int32_t h, int32_t target, int32_t road, uint32_t newTime)
{
    // Without a connector of its own, H has no junction to look through.
    bool connector = false;
    for (int e = 0; e < EdgeCountOf(h) && !connector; ++e)
        connector = EdgeRoad(h, e) == -1 && EdgeTarget(h, e) != 0 && EdgeTarget(h, e) != h;
    if (!connector)
        return false;
    // A node Y of H's junction can take the link only where a walk from
    // Target may find its edge to Y on Road: for a road, its edges' targets
    // held where Target reaches must include one that H reaches; and a walk
    // that found nothing is not made again.
    AssignParts(h);
    AssignParts(target);
    const int32_t ph = PartOf(h), pt = PartOf(target);
    if (FailedLinks.count({h, pt, road}))
        return false;
    if (road != -1) {
        // A road's edges may be many (one road's pieces at every node of a
        // junction): each one looked at is a step of the walks' budget, so
        // that a search does not weigh them all once per node it links.
        bool may = false;
        if (const auto it = RoadTargets.find(road); it != RoadTargets.end())
            for (const auto& [y, holder] : it->second) {
                if (WalkSteps >= WalkBudget)
                    return false;
                ++WalkSteps;
                if (holder <= pt && PartOf(y) > 0 && PartOf(y) <= ph) {
                    may = true;
                    break;
                }
            }
        if (!may) {
            FailedLinks.insert({h, pt, road});
            return false;
        }
    }
    OuterStack.clear();
    OuterMarked.clear();
    Flags[h - 1] |= fConnectorPath;
    OuterMarked.push_back(h);
    OuterStack.push_back({h, 0});
    bool found = false, stopped = false;
    while (!OuterStack.empty() && !found) {
        if (WalkSteps >= WalkBudget) {
            stopped = true;
            break;
        }
        const auto [n, e] = OuterStack.back();
        if (e >= EdgeCountOf(n)) {
            OuterStack.pop_back();
            if (!OuterStack.empty())
                ++OuterStack.back().second;
            continue;
        }
        ++WalkSteps;
        const Edge edge{EdgeTarget(n, e), EdgeRoad(n, e)};
        const int32_t y = edge.Target;
        if (edge.Road == -1 && y != 0 && !(Flags[y - 1] & fConnectorPath)) {
            // Only where Target reaches an edge to Y can the walk find it.
            if (MayFind(target, y, road) && LinkBackEdge(target, y, road, newTime)) {
                LinkBackEdge(y, n, -1, newTime);
                found = true;
                break;
            }
            Flags[y - 1] |= fConnectorPath;
            OuterMarked.push_back(y);
            OuterStack.push_back({y, 0});
            continue;
        }
        ++OuterStack.back().second;
    }
    for (int32_t n : OuterMarked)
        Flags[n - 1] &= ~fConnectorPath;
    if (!found && !stopped)
        FailedLinks.insert({h, pt, road});
    return found;
}

void TQRouteSolver::ClearJunctions()
{
    WalkSteps = 0;
    WalkBudget = kWalkBase;
    for (int32_t n : PartNodes)
        Parts[size_t(n - 1)] = 0;
    PartNodes.clear();
    PartCount = 0;
    PartIndex = 0;
    LowestHolder.clear();
    RoadTargets.clear();
    FailedWalks.clear();
    FailedLinks.clear();
}

// Tarjan's walk over the connectors from N, with a stack of its own, past
// the nodes that have their part already: each node is walked once per
// search. A part is complete before any part that reaches it.
void TQRouteSolver::AssignParts(int32_t n)
{
    if (Parts.empty())
        Parts.assign(Coords.size(), 0);
    if (Parts[size_t(n - 1)] != 0)
        return;
    const auto enter = [&](int32_t m) {
        Parts[size_t(m - 1)] = -++PartIndex;
        PartNodes.push_back(m);
        WalkBudget += kWalkPerNode;
        PartStack.push_back(m);
        PartFrames.push_back({m, 0, PartIndex});
    };
    PartFrames.clear();
    PartStack.clear();
    enter(n);
    while (!PartFrames.empty()) {
        PartFrame& f = PartFrames.back();
        if (f.Edge < EdgeCountOf(f.Node)) {
            const int e = f.Edge++;
            ++WalkSteps;
            const int32_t t = EdgeTarget(f.Node, e);
            if (EdgeRoad(f.Node, e) != -1 || t == 0)
                continue;
            const int32_t p = Parts[size_t(t - 1)];
            if (p == 0)
                enter(t);
            else if (p < 0)
                f.Low = std::min(f.Low, -p);
            continue;
        }
        const int32_t m = f.Node, low = f.Low;
        PartFrames.pop_back();
        if (low == -Parts[size_t(m - 1)]) {
            const size_t first = size_t(std::find(PartStack.rbegin(), PartStack.rend(), m).base() - PartStack.begin()) - 1;
            RecordPart(first, ++PartCount);
        }
        if (!PartFrames.empty())
            PartFrames.back().Low = std::min(PartFrames.back().Low, low);
    }
}

// The nodes of PartStack from First on make one part: with the edges they
// hold.
void TQRouteSolver::RecordPart(size_t first, int32_t part)
{
    for (size_t i = first; i < PartStack.size(); ++i) {
        const int32_t m = PartStack[i];
        Parts[size_t(m - 1)] = part;
        for (int e = 0; e < EdgeCountOf(m); ++e) {
            const int32_t t = EdgeTarget(m, e), road = EdgeRoad(m, e);
            // Parts are numbered upwards: the first holder is the lowest.
            if (t != 0 && LowestHolder.try_emplace(EdgeKey(t, road), part).second && road != -1)
                RoadTargets[road].push_back({t, part});
        }
    }
    PartStack.resize(first);
}

void TQRouteSolver::RelaxEdge(int32_t h, int32_t target, int32_t road, uint32_t newTime)
{
    if (!LinkBackEdge(target, h, road, newTime))
        LinkThroughConnectors(h, target, road, newTime);
}

bool TQRouteSolver::FindPath(int32_t start, int32_t finish, const TQRouteProgress& progress,
                             std::vector<int32_t>& path)
{
    path.clear();
    ClearJunctions();
    const int32_t count = NodeCount();
    if (!Loaded || start == finish || start < 1 || start > count || finish < 1 || finish > count)
        return false;
    if (!(SlotOptions == CurrentOptions()))
        TimeSlots();
    SetArea(start, finish);
    // The area's size serves the progress reports and the refusal of an
    // empty area; the start inside it is enough for the latter.
    int32_t candidates = Area.Holds(Coords[start - 1]) ? 1 : 0;
    if (progress || candidates == 0) {
        candidates = 0;
        for (const TPoint& p : Coords)
            candidates += Area.Holds(p) ? 1 : 0;
    }
    if (candidates == 0) {
        // As an empty MarkCandidates leaves them: no flags, the last times.
        if (ClearAll)
            std::fill(Flags.begin(), Flags.end(), 0);
        else
            for (int32_t n : Touched)
                Flags[n - 1] = 0;
        return false;
    }
    // Only the nodes the last search met (or, after MarkCandidates, all)
    // go back to not reached; a node's candidate bit is worked out when
    // the search first meets it, not over the whole network beforehand.
    if (ClearAll) {
        std::fill(Times.begin(), Times.end(), kNotReached);
        std::fill(Flags.begin(), Flags.end(), 0);
        ClearAll = false;
    } else {
        for (int32_t n : Touched) {
            Times[n - 1] = kNotReached;
            Flags[n - 1] = 0;
        }
    }
    Touched.clear();
    Touch(start);
    // Nodes are taken in order of their time, so a node's time is final
    // when it is taken, and the search may end when the finish is taken: the
    // same quickest times as relaxing the whole area wave by wave, without
    // visiting nodes again each time a later wave improves them. Nodes
    // reached over connectors are queued whether candidates or not.
    Queue.clear();
    Times[start - 1] = 0;
    QueueNode(start);
    int64_t processed = 0;
    double reported = 0.0;
    const auto search = [&](bool stopAtFinish) {
        while (!Queue.empty()) {
            std::pop_heap(Queue.begin(), Queue.end(), std::greater<>());
            const auto [t0, h] = Queue.back();
            Queue.pop_back();
            // The next node to take is most likely the heap's new top: fetch
            // its lines while this one is worked.
            if (!Queue.empty()) {
                const int32_t next = Queue.front().second;
                __builtin_prefetch(&Slots[size_t(next - 1)]);
                __builtin_prefetch(&Times[size_t(next - 1)]);
                __builtin_prefetch(&Flags[size_t(next - 1)]);
            }
            // A stale entry (queued again with a better time) or a node
            // already taken (queued again at the same time).
            if (t0 != Times[h - 1] || (Flags[h - 1] & fVisited))
                continue;
            Flags[h - 1] |= fVisited;
            ++processed;
            if (progress) {
                const double x = double(processed) / candidates;
                if (x > reported) {
                    reported = x;
                    progress(this, int(std::nearbyint(std::min(x, 1.0) * 100)));
                    reported += 0.05;
                }
            }
            if (stopAtFinish && h == finish)
                return;
            if (!IsLinked(h))
                LinkNode(h);
            const Slot* nodeSlots = Slots[size_t(h - 1)].Slots;
            const int pred = PredecessorOf(h);
            for (int e = 0; e < 4; ++e) {
                const Slot& slot = nodeSlots[e];
                const int32_t target = slot.Target;
                if (target == 0 || e + 1 == pred || slot.Time == kImpassable)
                    continue;
                Touch(target, slot.Pos);
                if (!(Flags[target - 1] & fCandidate))
                    continue;
                const uint64_t newTime = uint64_t(t0) + slot.Time;
                if (newTime >= kNotReached || Times[target - 1] <= newTime)
                    continue;
                if (slot.Back != 0) {
                    // LinkBackEdge's own first step, its edge known beforehand.
                    Times[target - 1] = uint32_t(newTime);
                    QueueNode(target);
                    SetPredecessor(target, slot.Back);
                } else {
                    RelaxEdge(h, target, EdgeRoad(h, e), uint32_t(newTime));
                }
            }
        }
    };
    // Back from the finish along the predecessor edges; a chain that does
    // not come back to the start, or comes round to a node already on the
    // path, gives no route.
    const auto walkBack = [&] {
        path.clear();
        bool ok = true;
        int32_t n = finish;
        path.push_back(n);
        Flags[n - 1] |= fBackPath;
        while (n != start) {
            const int p = PredecessorOf(n);
            if (p < 1 || p > EdgeCountOf(n) || EdgeTarget(n, p - 1) == 0 ||
                (Flags[EdgeTarget(n, p - 1) - 1] & fBackPath)) {
                ok = false;
                break;
            }
            n = EdgeTarget(n, p - 1);
            Flags[n - 1] |= fBackPath;
            path.push_back(n);
        }
        for (int32_t m : path)
            Flags[m - 1] &= ~fBackPath;
        if (!ok)
            path.clear();
        return ok;
    };
    search(true);
    bool ok = Times[finish - 1] != kNotReached && walkBack();
    // A link made across a junction's connector chain gives its far end the
    // time of the near end, and the nodes between get their predecessors
    // only when the search reaches them: then the whole area is searched.
    if (!ok && Times[finish - 1] != kNotReached && !Queue.empty()) {
        search(false);
        ok = walkBack();
    }
    Queue.clear();
    if (!ok)
        return false;
    std::reverse(path.begin(), path.end());
    return true;
}

int32_t CutRoadPiece(TPoint* p, int32_t n, TPoint s, TPoint e, TPoint* out)
{
    constexpr double kTolerance = 50;
    double offS = 0, offE = 0;
    int32_t m = LocatePointOnPolyline(p, n, s, kTolerance, offS);
    int32_t o = LocatePointOnPolyline(p, n, e, kTolerance, offE);
    if (m < 1 || o < 1)
        return 0;
    if (m == o) {
        out[0] = s;
        if ((offS > 0 && offE > 0) || (offS < 0 && offE < 0)) {
            out[1] = e;
            return 2;
        }
        out[1] = p[m - 1];
        out[2] = e;
        return 3;
    }
    if (o < m) {
        std::reverse(p, p + n);
        m = LocatePointOnPolyline(p, n, s, kTolerance, offS);
        o = LocatePointOnPolyline(p, n, e, kTolerance, offE);
    }
    if (m < 1 || o <= m)
        return 0;
    const int32_t k = m > 1 && offS < 0 ? 1 : 0;
    std::copy(p + (m - 1), p + o, out + k);
    int32_t u = k + o - m + 1;
    out[0] = s;
    if (u < n && offE > 0)
        ++u;
    out[u - 1] = e;
    return u;
}

namespace {

struct TRun {
    int32_t Road;
    TPoint From, To;
};

void ReadOrFail(platform::File& file, int64_t offset, void* data, size_t size, int64_t& got, const std::string& name)
{
    got = file.ReadAt(offset, data, size);
    if (got < 0)
        throw EQSError("Cannot read the road network file " + name + ": " + file.ErrorText());
}

} // namespace

bool TQRouteSolver::Solve(TPoint startPoint, TPoint finishPoint, const TQRouteProgress& progress,
                          std::vector<std::string>& names, std::vector<int32_t>& pointCounts,
                          std::vector<std::vector<TPoint>>& pointArrays, std::vector<int32_t>& nodePath)
{
    names.clear();
    pointCounts.clear();
    pointArrays.clear();
    nodePath.clear();
    if (!Loaded)
        return false;
    const std::string files[4] = {BaseName + ".rdx", BaseName + ".rdp", BaseName + ".rnx", BaseName + ".rnn"};
    for (const std::string& f : files)
        if (!platform::FileExists(f))
            return false;
    if (!FindPath(NearestNode(startPoint), NearestNode(finishPoint), progress, nodePath) || nodePath.size() < 2) {
        nodePath.clear();
        return false;
    }

    std::vector<TRun> runs;
    for (size_t k = 0; k + 1 < nodePath.size(); ++k) {
        const int32_t to = nodePath[k + 1];
        const int p = PredecessorOf(to);
        if (p == 0)
            continue;
        const int32_t road = EdgeRoad(to, p - 1);
        if (road <= 0)
            continue;
        if (runs.empty() || runs.back().Road != road)
            runs.push_back({road, Coords[nodePath[k] - 1], {}});
        runs.back().To = Coords[to - 1];
    }

    platform::File rdx, rdp, rnx, rnn;
    platform::File* opened[4] = {&rdx, &rdp, &rnx, &rnn};
    for (int i = 0; i < 4; ++i)
        if (!opened[i]->Open(files[i], platform::File::ForRead))
            throw EQSError("Cannot open the road network file " + files[i]);
    const int64_t pointsSize = rdp.SizeAtOpen() >= 0 ? rdp.SizeAtOpen() : rdp.Size();
    const int64_t namesSize = rnn.SizeAtOpen() >= 0 ? rnn.SizeAtOpen() : rnn.Size();
    std::vector<uint8_t> raw;
    std::vector<TPoint> piece;
    for (const TRun& run : runs) {
        // Every number below comes from the files: a record, name or point
        // list outside its file leaves the run out (or the name empty).
        uint8_t record[kRoadRecord];
        int64_t got = 0;
        ReadOrFail(rdx, kIndexHeader + (int64_t(run.Road) - 1) * kRoadRecord, record, sizeof record, got, files[0]);
        if (got != kRoadRecord)
            continue;
        const int32_t nameNo = RouteI32(record + 20);
        const int64_t pointOffset = RouteI32(record + 28);
        const int64_t pointCount = RouteI32(record + 32);
        std::string name;
        if (nameNo > 0) {
            uint8_t entry[kNameRecord];
            ReadOrFail(rnx, kIndexHeader + (int64_t(nameNo) - 1) * kNameRecord, entry, sizeof entry, got, files[2]);
            const int64_t textOffset = uint32_t(RouteI32(entry));
            const int64_t length = entry[4];
            if (got == kNameRecord && textOffset + length <= namesSize) {
                name.resize(size_t(length));
                ReadOrFail(rnn, textOffset, name.data(), name.size(), got, files[3]);
                if (got != length)
                    name.clear();
            }
        }
        if (pointOffset < 0 || pointCount < 1 || pointOffset + pointCount * 8 > pointsSize)
            continue;
        if (PointBuffer.size() < size_t(pointCount))
            PointBuffer.resize(size_t(pointCount) + 1000);
        raw.resize(size_t(pointCount) * 8);
        ReadOrFail(rdp, pointOffset, raw.data(), raw.size(), got, files[1]);
        if (got != int64_t(raw.size()))
            continue;
        for (int64_t i = 0; i < pointCount; ++i)
            PointBuffer[size_t(i)] = {RouteI32(&raw[size_t(i) * 8]), RouteI32(&raw[size_t(i) * 8 + 4])};
        piece.resize(size_t(pointCount) + 2);
        const int32_t u = CutRoadPiece(PointBuffer.data(), int32_t(pointCount), run.From, run.To, piece.data());
        if (u > 1) {
            names.push_back(name);
            pointArrays.emplace_back(piece.begin(), piece.begin() + u);
            pointCounts.push_back(u);
        }
    }
    // Runs whose records were damaged are left out; when none is left, the
    // route cannot be shown or measured: no route.
    if (!runs.empty() && names.empty()) {
        nodePath.clear();
        return false;
    }
    return true;
}
