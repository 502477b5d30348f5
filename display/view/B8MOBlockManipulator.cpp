/*
 * Edits a private copy of a map-data block through a table of functions, each holding its options,
 * its handler and its result counts. SetBlock copies a block in, the constructor's handlers route
 * Execute to a worker, and the worker reads its options, walks the objects by one-based index and
 * rewrites the block bytes. Each worker opens with BeginRun, which clears the counts, and a RunEnd
 * guard turns the counts into result flags on whichever return it takes. Growing the block can
 * move its storage, so block pointers have to be fetched again after an append. Smoothing also
 * needs a backup made beforehand.
 */
#include "display/view/B8MOBlockManipulator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

#include "foundation/base/QGeom.h"
#include "foundation/base/QMath.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Spare bytes added whenever the block or its backup grows, so that a run of small appends doesn't
// reallocate each time.
constexpr uint32_t kRoom = 10000;

// Kinds whose data is a plain point array.
constexpr TQMOKindSet kPlainPointKinds = MOKindBit(mokPolygon) | MOKindBit(mokPolyline) |
                                         MOKindBit(mokPolypoint) | MOKindBit(mokPoints) | MOKindBit(mokUnknown);

// Point access on the hot paths: whole words on a little-endian machine,
// the block library's byte-wise access elsewhere.
inline TPoint LoadPoint(const uint8_t* points, int32_t n)
{
    // Copying through memcpy keeps this valid at odd addresses, as block data need not be aligned
    // for int32_t. A point is eight bytes, X first, and n counts from zero.
    if constexpr (std::endian::native == std::endian::little) {
        int32_t v[2];
        std::memcpy(v, points + 8 * size_t(n), 8);
        return {v[0], v[1]};
    } else {
        return ReadBlockPoint(points, n);
    }
}

inline void StorePoint(uint8_t* points, int32_t n, TPoint p)
{
    if constexpr (std::endian::native == std::endian::little) {
        const int32_t v[2] = {p.X, p.Y};
        std::memcpy(points + 8 * size_t(n), v, 8);
    } else {
        WriteBlockPoint(points, n, p);
    }
}

// The top bit of the kind byte is masked off, so comparisons with the mok constants work whether
// or not it is set.
uint8_t KindOf(const uint8_t* block, int32_t index) { return GetMapObjectKind(block, index) & 0x7F; }

bool IsPlainPointObject(const uint8_t* block, int32_t index)
{
    const uint8_t kind = KindOf(block, index);
    // KindOf can return up to 127, so the range test comes first and larger values are not looked
    // up in the set.
    return kind < 16 && (kPlainPointKinds & MOKindBit(kind));
}

// The plain points of object I (|length| div 8 of them).
int32_t PlainPointCount(const uint8_t* block, int32_t index)
{
    // Bytes left over after the last whole point are ignored: a length of 20 gives 2 points.
    return static_cast<int32_t>(GetMapObjectAbsLength(GetMapObjectEntry(block, index)) / 8);
}

// The least squared distance s with sqrt (s) >= minimum (minimum > 0): the
// root is rounded correctly and never falls as s grows, so for every s,
// sqrt (s) >= minimum exactly when s >= the threshold.
double SquaredDistanceThreshold(double minimum)
{
    // The product may be rounded either way, so the first loop steps down while a smaller value
    // still passes and the second steps up while t itself fails. Testing t > 0 first keeps the
    // descent from going below zero.
    double t = minimum * minimum;
    while (t > 0 && std::sqrt(std::nextafter(t, 0.0)) >= minimum)
        t = std::nextafter(t, 0.0);
    while (std::sqrt(t) < minimum)
        t = std::nextafter(t, std::numeric_limits<double>::infinity());
    return t;
}

// Returns a copy, so the points stay usable after the block is moved or overwritten.
std::vector<TPoint> PlainPoints(const uint8_t* block, int32_t index)
{
    const int32_t n = PlainPointCount(block, index);
    std::vector<TPoint> out(n);
    const uint8_t* data = GetMapObjectData(block, index);
    for (int32_t i = 0; i < n; ++i) out[i] = LoadPoint(data, i);
    return out;
}

// Clamps before the cast, because converting a double outside the int32_t range is undefined. The
// lower limit is one above the smallest int32_t, which keeps the range symmetric.
int32_t RoundInt(double v) { return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0)); }

// The subtraction is done in double, since the difference of two far-apart int32_t coordinates
// could overflow.
double Direction(TPoint a, TPoint b) { return VectorAngle(double(b.X) - a.X, double(b.Y) - a.Y); }

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    // Sizes are compared first because std::equal reads as many characters from b as a has. The
    // cast to unsigned char is needed since std::tolower is undefined for negative values other
    // than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// Gives the unsigned angle, from 0 to pi: (1,0) and (0,1) give pi/2 in either order. TurnToward
// supplies the side of the turn. A zero-length vector counts as no turn, which also avoids
// dividing by zero, so repeated points pass through the workers as straight.
double AngleBetweenVectors(double ux, double uy, double wx, double wy)
{
    const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
    if (lu == 0 || lw == 0)
        return 0;
    // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN.
    return std::acos(std::clamp((ux * wx + uy * wy) / (lu * lw), -1.0, 1.0));
}

// Moves in by step along the shorter way round to out. With in 0, out pi/2 and step pi/4 the
// result is pi/4; with out -pi/2 it is -pi/4. An exact reversal turns clockwise. The result is not
// normalized, and step is not limited to the angle between the two.
double TurnToward(double in, double out, double step)
{
    const double d = NormalizeRadians(out - in);
    return (d >= 0 && d < kPi) ? in + step : in - step;
}

// -------------------------------------------------------------- functions

TB8MOBlockManipulatorFunction::TB8MOBlockManipulatorFunction() = default;
TB8MOBlockManipulatorFunction::~TB8MOBlockManipulatorFunction() = default;

// The limits are stored with the value and not enforced here. The returned pointer stays valid as
// more values are added, because the vector holds owning pointers rather than the values. Keys are
// not checked for duplicates; FindValue returns the first match.
TB8MOBlockManipulatorFunctionValue* TB8MOBlockManipulatorFunction::AddValue(uint8_t kind, const std::string& key,
                                                                            double minimum, double maximum,
                                                                            const std::string& caption)
{
    auto v = std::make_unique<TB8MOBlockManipulatorFunctionValue>();
    v->Kind = kind;
    v->Key = key;
    v->MinValue = minimum;
    v->MaxValue = maximum;
    v->Caption = caption;
    Values.push_back(std::move(v));
    return Values.back().get();
}

// The result is never null. Misses share the one Fallback object, so writing through the pointer
// after a miss changes what later misses read.
TB8MOBlockManipulatorFunctionValue* TB8MOBlockManipulatorFunction::FindValue(const std::string& key)
{
    for (auto& v : Values)
        if (EqualsIgnoringCase(v->Key, key))
            return v.get();
    return &Fallback;
}

double TB8MOBlockManipulatorFunction::GetReal(const std::string& key, double) { return FindValue(key)->RealValue; }

bool TB8MOBlockManipulatorFunction::GetBool(const std::string& key, bool) { return FindValue(key)->BoolValue; }

void TB8MOBlockManipulatorFunction::ResetResults()
{
    ResultFlags = 0;
    Added = Changed = Deleted = SelectionChanged = 0;
}

TB8MOBlockManipulatorFunctionValue* TB8MOBlockManipulatorFunction::GetValue(int32_t i) const
{
    return (i >= 0 && i < ValueCount()) ? Values[i].get() : nullptr;
}

// The bits of Requires are alternatives: one satisfied condition enables the function, and no bits
// at all means it is enabled for any selection. With rqOneLine and rqTwoOrMoreLines, one polyline
// passes the first line test and three pass the second; with rqTwoOrMorePolygons alone, a single
// polygon is refused.
bool TB8MOBlockManipulatorFunction::IsEnabledFor(int32_t total, int32_t polygons, int32_t polylines) const
{
    if (Requires == 0)
        return true;
    const bool many = Requires & rqTwoOrMore;
    // A plain "one" condition means exactly one, unless rqTwoOrMore is also set, which widens it
    // to one or more.
    auto one = [&](int32_t n) { return n == 1 || (many && n >= 1); };
    if ((Requires & rqOne) && one(total)) return true;
    if ((Requires & rqTwoOrMore) && total >= 2) return true;
    if ((Requires & rqOneLine) && one(polylines)) return true;
    if ((Requires & rqTwoOrMoreLines) && polylines >= 2) return true;
    if ((Requires & rqOnePolygon) && one(polygons)) return true;
    if ((Requires & rqTwoOrMorePolygons) && polygons >= 2) return true;
    return false;
}

// ------------------------------------------------------------ manipulator

TB8MOBlockManipulator::TB8MOBlockManipulator()
{
    using F = TB8MOBlockManipulatorFunction;
    using V = TB8MOBlockManipulatorFunctionValue;
    // The handlers capture this, so they are valid only while this manipulator stays at its
    // address; the deleted copy operations protect that.
    auto bind = [this](void (TB8MOBlockManipulator::*worker)(F&)) {
        return [this, worker](F& f) { (this->*worker)(f); };
    };
    auto make = [&](const char* caption, const char* group, uint8_t needs) {
        auto f = std::make_unique<F>();
        f->Caption = caption;
        f->Group = group;
        f->Requires = needs;
        return f;
    };
    auto boolean = [](F& f, const char* key, const char* caption, bool value) {
        f.AddValue(V::vkBoolean, key, -1, -1, caption)->BoolValue = value;
    };
    auto real = [](F& f, const char* key, const char* caption, double value, double lo, double hi) {
        f.AddValue(V::vkReal, key, lo, hi, caption)->RealValue = value;
    };

    // The keys given here must match those the workers pass to GetReal and GetBool, apart from
    // case, or the worker reads Fallback instead of the option. FindFunction looks functions up by
    // exact caption, so the captions act as identifiers too.
    auto f = make("Build Thick Line Polygons", "Create Polygons", F::rqOneLine | F::rqTwoOrMoreLines);
    f->OnExecute = bind(&TB8MOBlockManipulator::BuildThickLines);
    boolean(*f, "SelectedOnly", "Apply to Selected Lines Only", true);
    boolean(*f, "AvoidOverlap", "Prevent Polygon Overlap", true);
    real(*f, "LineThicknessM", "Simulated line thickness [m]", 10, 1, 300);
    AddFunction(std::move(f));

    f = make("Create Line through Polygon Centres", "Create Lines", F::rqTwoOrMorePolygons);
    f->OnExecute = bind(&TB8MOBlockManipulator::CreateCentreLines);
    boolean(*f, "SelectedOnly", "Apply to Selected Polygons Only", true);
    boolean(*f, "BreakAtGaps", "Break Lines at Polygon Gaps", true);
    AddFunction(std::move(f));

    f = make("Thin Lines...", "Modify Lines", 0);
    f->OnExecute = bind(&TB8MOBlockManipulator::ThinLines);
    boolean(*f, "SelectedOnly", "Apply to Selected Lines Only", true);
    real(*f, "MinPointIntervalM", "Minimum Point Interval [m]", 2, 0, 50);
    AddFunction(std::move(f));

    f = make("Smooth Lines...", "Modify Lines", 0);
    // SmoothLines computes from the backup, so it has to be taken before the first run. It also
    // lets a cancel put back the block as it was before the runs.
    f->OnBefore = [this](F&) { MakeBackup(); };
    f->OnExecute = bind(&TB8MOBlockManipulator::SmoothLines);
    f->OnCancel = [this](F&) { RestoreBackup(); };
    f->ShowApply = true;
    boolean(*f, "SelectedOnly", "Apply to Selected Lines Only", true);
    real(*f, "MaxAngleOffsetDeg", "Maximum Angle Offset [deg]", 15, 0, 180);
    AddFunction(std::move(f));

    f = make("Select...", "General", 0);
    f->OnExecute = bind(&TB8MOBlockManipulator::SelectByKind);
    boolean(*f, "SelPolygons", "Select Polygons", true);
    boolean(*f, "SelPolylines", "Select Polylines", false);
    boolean(*f, "SelPolypoints", "Select Polypoints", false);
    AddFunction(std::move(f));

    f = make("Delete Selected", "General", F::rqOne);
    f->SeparatorBefore = true;
    f->OnExecute = bind(&TB8MOBlockManipulator::DeleteSelected);
    AddFunction(std::move(f));
}

TB8MOBlockManipulator::~TB8MOBlockManipulator() = default;

// Takes ownership and returns the new function's zero-based index, or -1 for a null pointer.
int32_t TB8MOBlockManipulator::AddFunction(std::unique_ptr<TB8MOBlockManipulatorFunction> function)
{
    if (!function)
        return -1;
    Functions.push_back(std::move(function));
    return FunctionCount() - 1;
}

TB8MOBlockManipulatorFunction* TB8MOBlockManipulator::GetFunction(int32_t i) const
{
    return (i >= 0 && i < FunctionCount()) ? Functions[i].get() : nullptr;
}

TB8MOBlockManipulatorFunction* TB8MOBlockManipulator::FindFunction(const std::string& caption) const
{
    for (const auto& f : Functions)
        if (f->Caption == caption)
            return f.get();
    return nullptr;
}

// Grows the block to at least n bytes plus kRoom and does nothing when it is already large enough;
// it never shrinks. Asking for 50000 bytes of an empty block gives 60000. Pointers into the block
// taken before the call may be stale afterwards, which is what OnBlockMoved tells the owner.
void TB8MOBlockManipulator::EnsureBlockCapacity(uint32_t n)
{
    if (Block.size() >= n)
        return;
    const bool first = Block.empty();
    Block.resize(uint64_t(n) + kRoom, 0);
    // A block that had no storage gets a valid empty header at once, so that the size and count
    // can be read from it.
    if (first)
        InitMapDataBlock(Block.data(), MapDataHeaderSize, kEmptyRect, 0, 0);
    if (OnBlockMoved)
        OnBlockMoved(*this);
}

// Replaces the block's contents but leaves Selection and Backup alone, so both still refer to the
// previous contents until the caller renews them.
void TB8MOBlockManipulator::SetBlock(const uint8_t* source)
{
    if (!source) {
        EnsureBlockCapacity(MapDataHeaderSize);
        // Needed although EnsureBlockCapacity can initialize too: it does so only for a block
        // without storage, and here an old block may have to be emptied.
        InitMapDataBlock(Block.data(), MapDataHeaderSize, kEmptyRect, 0, 0);
        return;
    }
    // Data lying one after another in index order from the first object can be taken over byte for
    // byte.
    if (IsMapDataLaidOutFrom(source, 1)) {
        const uint32_t size = GetMapDataBlockSize(source);
        EnsureBlockCapacity(size);
        std::memcpy(Block.data(), source, size);
        return;
    }
    // The workers change objects in place: each object gets data of its own,
    // in index order, so that no change reaches into another object.
    const int32_t count = GetMapObjectCount(source);
    // Lengths are summed per object, so shared data counts once for each user. Two objects sharing
    // the same 16 bytes need 32 here and get offsets 0 and 16. The sum is 64-bit because
    // overlapping objects can add up to more than the source's own size.
    uint64_t dataLength = 0;
    for (int32_t i = 1; i <= count; ++i) dataLength += GetMapObjectAbsLength(GetMapObjectEntry(source, i));
    const uint64_t size = GetMapDataAreaStart(source) + dataLength;
    EnsureBlockCapacity(static_cast<uint32_t>(size));
    uint8_t* b = Block.data();
    // Header and index are copied whole; after that the total size and each entry's data offset
    // are replaced, while kinds, bounds and lengths stay as in the source.
    std::memcpy(b, source, GetMapDataAreaStart(source));
    WriteBlockUInt32(b + 4, static_cast<uint32_t>(size));
    uint32_t offset = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const uint32_t length = GetMapObjectAbsLength(GetMapObjectEntry(source, i));
        std::memcpy(GetMapDataArea(b) + offset, GetMapObjectData(source, i), length);
        WriteBlockUInt32(GetMapObjectEntry(b, i) + 24, offset);
        offset += length;
    }
}

int32_t TB8MOBlockManipulator::ObjectCount() const { return Block.empty() ? 0 : GetMapObjectCount(Block.data()); }

// Saves the used bytes of the block, not its spare capacity. An empty block is saved as a header
// without objects, so a backup exists after this call in either case.
void TB8MOBlockManipulator::MakeBackup()
{
    if (Block.empty()) {
        Backup.assign(MapDataHeaderSize, 0);
        InitMapDataBlock(Backup.data(), MapDataHeaderSize, kEmptyRect, 0, 0);
        return;
    }
    const uint32_t size = BlockSize();
    if (Backup.size() < size)
        Backup.resize(uint64_t(size) + kRoom);
    std::memcpy(Backup.data(), Block.data(), size);
}

void TB8MOBlockManipulator::RestoreBackup()
{
    // A backup smaller than a header means that none has been made.
    if (Backup.size() < MapDataHeaderSize)
        return;
    const uint32_t size = GetMapDataBlockSize(Backup.data());
    // Restoring copies into the existing storage and doesn't grow it, so block pointers stay valid
    // and OnBlockMoved is not called.
    if (size <= Block.size())
        std::memcpy(Block.data(), Backup.data(), size);
}

bool TB8MOBlockManipulator::Considered(int32_t index, bool selectedOnly) const
{
    return !selectedOnly || IsSelected(index);
}

TRect TB8MOBlockManipulator::GetBounds(bool selectedOnly) const
{
    TRect r = kEmptyRect;
    const uint8_t* b = GetBlock();
    for (int32_t i = 1; i <= ObjectCount(); ++i)
        if (Considered(i, selectedOnly)) {
            const TRect o = GetMapObjectBounds(GetMapObjectEntry(b, i));
            // Empty bounds are skipped, and the first real rectangle replaces the starting value,
            // so that kEmptyRect is not merged in as if it were an area.
            if (o != kEmptyRect)
                r = r == kEmptyRect ? o : UnionWorldRects(r, o);
        }
    return r;
}

void TB8MOBlockManipulator::CountByKind(int32_t counts[12], bool selectedOnly) const
{
    std::fill(counts, counts + 12, 0);
    for (int32_t i = 1; i <= ObjectCount(); ++i)
        if (Considered(i, selectedOnly)) {
            const uint8_t kind = KindOf(GetBlock(), i);
            // Kinds from 12 up have no slot in the caller's array and are left out of the counts.
            if (kind < 12)
                ++counts[kind];
        }
}

bool TB8MOBlockManipulator::AnyConsidered(uint8_t kind, bool selectedOnly) const
{
    for (int32_t i = 1; i <= ObjectCount(); ++i)
        if (Considered(i, selectedOnly) && KindOf(GetBlock(), i) == kind)
            return true;
    return false;
}

// Adds one object at the end of the index with its points as data. Failure is silent, so callers
// compare ObjectCount before and after. The points must not lie inside Block, because making room
// may move it.
void TB8MOBlockManipulator::AppendObject(uint8_t kind, const TPoint* points, int32_t count)
{
    if (count < 0 || ObjectCount() >= static_cast<int32_t>(MaxMapObjectCount))
        return;
    // Room for the index entry and the points is made before b is taken, since this call can move
    // the storage.
    EnsureBlockCapacity(BlockSize() + MapObjectEntrySize + 8u * count);
    uint8_t* b = Block.data();
    if (!AppendEmptyMapObject(b, BlockCapacity(), kind))
        return;
    const int32_t index = GetMapObjectCount(b);
    uint8_t* entry = GetMapObjectEntry(b, index);
    uint8_t* data = GetMapObjectData(b, index);
    for (int32_t i = 0; i < count; ++i) WriteBlockPoint(data, i, points[i]);
    const TRect bounds = PointsWorldBounds(points, count);
    WriteBlockRect(entry + 4, bounds);
    WriteBlockInt32(entry + 20, 8 * count);
    // The block size read here already follows AppendEmptyMapObject; the point data still has to
    // be added to it.
    WriteBlockUInt32(b + 4, GetMapDataBlockSize(b) + 8u * count);
    const TRect blockBounds = GetMapDataBlockBounds(b);
    if (bounds != kEmptyRect)
        WriteBlockRect(b + 8, blockBounds == kEmptyRect ? bounds : UnionWorldRects(blockBounds, bounds));
}

bool TB8MOBlockManipulator::BeginRun(TB8MOBlockManipulatorFunction* function)
{
    if (!function)
        return false;
    function->ResetResults();
    return true;
}

// Derives the flags purely from the counts, so a worker has only to count what it did. A run that
// returns early with no counts ends with no flags.
void TB8MOBlockManipulator::EndRun(TB8MOBlockManipulatorFunction& f)
{
    f.ResultFlags = 0;
    if (f.Added > 0) f.ResultFlags |= TB8MOBlockManipulatorFunction::rfAdded;
    if (f.Deleted > 0) f.ResultFlags |= TB8MOBlockManipulatorFunction::rfDeleted;
    if (f.SelectionChanged > 0) f.ResultFlags |= TB8MOBlockManipulatorFunction::rfSelectionChanged;
    if (f.Changed > 0) f.ResultFlags |= TB8MOBlockManipulatorFunction::rfChanged;
}

// Calls OnExecute alone. A function with an OnBefore step needs the caller to run that first;
// without a matching backup SmoothLines returns without changing anything.
void TB8MOBlockManipulator::Execute(TB8MOBlockManipulatorFunction& f)
{
    if (f.OnExecute)
        f.OnExecute(f);
}

// Cuts bytes from the end of one object's data and closes the gap. An equal length succeeds with
// nothing to do, and a longer one is refused. Without laidOut the layout is checked here, because
// moving the tail is correct only if later objects' data follows in order.
bool TB8MOBlockManipulator::ShrinkObject(int32_t index, uint32_t length, bool laidOut)
{
    uint8_t* b = Block.data();
    uint8_t* entry = GetMapObjectEntry(b, index);
    const uint32_t old = GetMapObjectAbsLength(entry);
    if (length >= old)
        return length == old;
    if (!laidOut && !IsMapDataLaidOutFrom(b, index))
        return false;
    const uint32_t drop = old - length;
    uint8_t* area = GetMapDataArea(b);
    const uint32_t size = GetMapDataBlockSize(b);
    const uint32_t dataLength = size - GetMapDataAreaStart(b);
    // For data at offset 100 cut from 48 to 24 bytes, end is 148 and drop is 24: everything from
    // 148 moves down to 124, and each later object's offset falls by 24. The sizes are read before
    // the header is rewritten, as the move needs the old length.
    const uint32_t end = GetMapObjectDataOffset(entry) + old;
    std::memmove(area + end - drop, area + end, dataLength - end);
    for (int32_t j = index + 1; j <= GetMapObjectCount(b); ++j) {
        uint8_t* e = GetMapObjectEntry(b, j);
        WriteBlockUInt32(e + 24, GetMapObjectDataOffset(e) - drop);
    }
    WriteBlockInt32(entry + 20, static_cast<int32_t>(length));
    WriteBlockUInt32(b + 4, size - drop);
    return true;
}

// ---------------------------------------------------------------- workers

void TB8MOBlockManipulator::BuildThickLines(TB8MOBlockManipulatorFunction& f)
{
    if (!BeginRun(&f))
        return;
    const RunEnd end{*this, f};
    // The option is scaled by ten into coordinate units: 10 becomes 100, and h is then 50.
    const int32_t thickness = RoundInt(f.GetReal("LineThicknessM", 10) * 10);
    const bool selectedOnly = f.GetBool("SelectedOnly", true);
    f.GetBool("AvoidOverlap", true); // offered, builds the same outline
    if (thickness <= 0 || !AnyConsidered(mokPolyline, selectedOnly))
        return;
    const double h = thickness / 2.0;
    const int32_t count = ObjectCount();
    for (int32_t i = 1; i <= count; ++i) {
        if (!Considered(i, selectedOnly) || KindOf(GetBlock(), i) != mokPolyline)
            continue;
        // A copy is essential here, because AppendObject may move the block.
        const std::vector<TPoint> p = PlainPoints(GetBlock(), i);
        const int32_t n = static_cast<int32_t>(p.size());
        if (n < 2)
            continue;
        std::vector<TPoint> left(n), right(n);
        for (int32_t k = 0; k < n; ++k) {
            double d;
            if (k == 0)
                d = Direction(p[0], p[1]);
            else if (k == n - 1)
                d = Direction(p[n - 2], p[n - 1]);
            else {
                const double in = Direction(p[k - 1], p[k]);
                const double out = Direction(p[k], p[k + 1]);
                // Inner points use the direction halfway between the incoming and outgoing
                // segments, so both sides bend at the same angle. The end points simply take their
                // single segment's direction.
                const double a = AngleBetweenVectors(double(p[k].X) - p[k - 1].X, double(p[k].Y) - p[k - 1].Y,
                                                     double(p[k + 1].X) - p[k].X, double(p[k + 1].Y) - p[k].Y);
                d = TurnToward(in, out, a / 2);
            }
            // The normal lies a quarter turn clockwise of d, so adding it gives the right side and
            // subtracting it the left.
            const double nx = std::cos(d - kPi / 2), ny = std::sin(d - kPi / 2);
            left[k] = {RoundInt(p[k].X - h * nx), RoundInt(p[k].Y - h * ny)};
            right[k] = {RoundInt(p[k].X + h * nx), RoundInt(p[k].Y + h * ny)};
        }
        // Left side forwards, then right side backwards, gives one ring round the line. With h 50,
        // the line (0,0) to (100,0) becomes (0,50), (100,50), (100,-50), (0,-50).
        std::vector<TPoint> outline(left);
        outline.insert(outline.end(), right.rbegin(), right.rend());
        const int32_t before = ObjectCount();
        AppendObject(mokPolygon, outline.data(), static_cast<int32_t>(outline.size()));
        if (ObjectCount() > before)
            ++f.Added;
    }
}

// Collects one point per considered polygon, in index order, and appends the collected points as
// polylines.
void TB8MOBlockManipulator::CreateCentreLines(TB8MOBlockManipulatorFunction& f)
{
    if (!BeginRun(&f))
        return;
    const RunEnd end{*this, f};
    const bool selectedOnly = f.GetBool("SelectedOnly", true);
    const bool breakAtGaps = f.GetBool("BreakAtGaps", true);
    int32_t polygons = 0;
    // The count is fixed before anything is appended, so the walk and its comparison with the next
    // object don't run into the new lines.
    const int32_t count = ObjectCount();
    for (int32_t i = 1; i <= count; ++i)
        polygons += Considered(i, selectedOnly) && KindOf(GetBlock(), i) == mokPolygon;
    if (polygons < 2)
        return;
    std::vector<TPoint> line;
    // Appends the collected points as one line and starts afresh; an empty collection is ignored,
    // so consecutive gaps create nothing.
    auto flush = [&] {
        if (line.empty())
            return;
        const int32_t before = ObjectCount();
        AppendObject(mokPolyline, line.data(), static_cast<int32_t>(line.size()));
        if (ObjectCount() > before)
            ++f.Added;
        line.clear();
    };
    for (int32_t i = 1; i <= count; ++i) {
        if (Considered(i, selectedOnly) && KindOf(GetBlock(), i) == mokPolygon) {
            const std::vector<TPoint> p = PlainPoints(GetBlock(), i);
            if (!p.empty()) {
                TPoint c;
                LongestEdgesMidpoint(p.data(), static_cast<int32_t>(p.size()), c);
                line.push_back(c);
            }
        }
        // Neighbours are compared whatever their kind or selection, so an object that contributes
        // no point can still end a line. The last object has no successor, and the flush after the
        // loop finishes its line.
        if (breakAtGaps && i < count) {
            const std::vector<TPoint> a = GetMapObjectPointList(GetBlock(), i);
            const std::vector<TPoint> b = GetMapObjectPointList(GetBlock(), i + 1);
            if (!PointSetsWithinDistance(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                         static_cast<int32_t>(b.size()), 0))
                flush();
        }
    }
    flush();
}

// Drops points closer than the minimum to the last kept one. A considered polyline must exist for
// the run to start; after that, each considered object of a plain-point kind is thinned. First and
// last points are kept, even if the last lies closer than the minimum.
void TB8MOBlockManipulator::ThinLines(TB8MOBlockManipulatorFunction& f)
{
    if (!BeginRun(&f))
        return;
    const RunEnd end{*this, f};
    const double d = std::fabs(f.GetReal("MinPointIntervalM", 2));
    const bool selectedOnly = f.GetBool("SelectedOnly", true);
    // Written as a negation so that NaN is rejected along with zero.
    if (!(d > 0) || !AnyConsidered(mokPolyline, selectedOnly))
        return;
    // A point stays when PointDistance from the last kept one is at least
    // the minimum; compared as a squared distance against the threshold
    // that gives the same answer for every distance, without a root.
    const double threshold = SquaredDistanceThreshold(d * 10);
    // A block laid out from its first object stays so as objects shrink:
    // one walk over the index instead of two per object.
    const bool laidOut = !Block.empty() && IsMapDataLaidOutFrom(Block.data(), 1);
    for (int32_t i = 1; i <= ObjectCount(); ++i) {
        uint8_t* b = Block.data();
        if (!Considered(i, selectedOnly) || !IsPlainPointObject(b, i))
            continue;
        const int32_t n = PlainPointCount(b, i);
        // The layout is checked before any point is written: the points are compacted in place, so
        // a refusal by ShrinkObject afterwards would come too late.
        if (n <= 2 || !(laidOut || IsMapDataLaidOutFrom(b, i)))
            continue;
        uint8_t* data = GetMapObjectData(b, i);
        // The loop calls nothing, so the last kept point, the count and the
        // threshold stay in registers; the bounds are taken afterwards.
        TPoint last = LoadPoint(data, 0);
        int32_t kept = 1;
        for (int32_t k = 1; k <= n - 2; ++k) {
            const TPoint q = LoadPoint(data, k);
            const double dx = double(q.X) - last.X, dy = double(q.Y) - last.Y;
            if (dx * dx + dy * dy >= threshold) {
                // kept never exceeds k, so this doesn't overwrite a point still to be read. An
                // interval of 2 makes the minimum 20 and the squared limit about 400: an offset of
                // (12,16), squared 400, is kept and (12,15), squared 369, is dropped.
                StorePoint(data, kept++, q);
                last = q;
            }
        }
        StorePoint(data, kept++, LoadPoint(data, n - 1));
        // Nothing was dropped, so each point was written back onto itself and the object is
        // unchanged.
        if (kept == n)
            continue;
        TPoint first = LoadPoint(data, 0);
        // Y grows upwards in these rectangles: top takes the largest Y and bottom the smallest.
        int32_t left = first.X, right = first.X, top = first.Y, bottom = first.Y;
        for (int32_t k = 1; k < kept; ++k) {
            const TPoint q = LoadPoint(data, k);
            left = std::min(left, q.X);
            right = std::max(right, q.X);
            bottom = std::min(bottom, q.Y);
            top = std::max(top, q.Y);
        }
        if (!ShrinkObject(i, 8u * kept, laidOut))
            continue;
        WriteBlockRect(GetMapObjectEntry(Block.data(), i) + 4, TRect{left, top, right, bottom});
        ++f.Changed;
    }
    // The block's bounds are refreshed once after all objects, since dropped points can only be
    // accounted for by looking at the objects again.
    if (!Block.empty())
        UpdateMapDataBlockBounds(Block.data());
}

// Limits the turn at each point by moving the following point, starting from the backup each time.
// Repeated runs with different angles therefore don't build on one another.
void TB8MOBlockManipulator::SmoothLines(TB8MOBlockManipulatorFunction& f)
{
    if (!BeginRun(&f))
        return;
    const RunEnd end{*this, f};
    if (Block.empty() || Backup.size() < MapDataHeaderSize)
        return;
    const uint8_t* backup = Backup.data();
    // Objects are matched with the backup by index, so any difference in count or size means the
    // two no longer correspond.
    if (GetMapObjectCount(backup) != ObjectCount() || GetMapDataBlockSize(backup) != BlockSize())
        return;
    const double m = std::fabs(f.GetReal("MaxAngleOffsetDeg", 15));
    const bool selectedOnly = f.GetBool("SelectedOnly", true);
    // No turn exceeds 180 degrees, so such a limit leaves nothing to do; NaN is rejected here too.
    if (!(m < 180) || !AnyConsidered(mokPolyline, selectedOnly))
        return;
    const double mr = m * kPi / 180;
    // Nothing below grows the block, so this pointer holds for the whole loop.
    uint8_t* b = Block.data();
    for (int32_t i = 1; i <= ObjectCount(); ++i) {
        if (!Considered(i, selectedOnly) || !IsPlainPointObject(b, i))
            continue;
        const int32_t n = PlainPointCount(b, i);
        if (PlainPointCount(backup, i) != n)
            continue;
        const std::vector<TPoint> before = PlainPoints(backup, i);
        uint8_t* data = GetMapObjectData(b, i);
        // Earlier smoothing is undone first, which makes the result depend only on the backup and
        // the angle.
        for (int32_t k = 0; k < n; ++k) StorePoint(data, k, before[k]);
        bool moved = false;
        // The loop moves point k + 1, so stopping at n - 3 leaves the last point fixed. Each step
        // reads points already moved by the step before, so a correction carries on along the
        // line.
        for (int32_t k = 1; k <= n - 3; ++k) {
            const TPoint a = LoadPoint(data, k - 1), p = LoadPoint(data, k), c = LoadPoint(data, k + 1);
            const double ux = double(p.X) - a.X, uy = double(p.Y) - a.Y;
            const double wx = double(c.X) - p.X, wy = double(c.Y) - p.Y;
            if (AngleBetweenVectors(ux, uy, wx, wy) <= mr)
                continue;
            const double g = TurnToward(VectorAngle(ux, uy), VectorAngle(wx, wy), mr);
            // The original spacing is kept while the direction changes. For (0,0), (100,0),
            // (100,100), (200,100) and a limit of 15 degrees, the 90 degree turn at the second
            // point is cut to 15 and the third point becomes (197,26); the last stays at
            // (200,100).
            const double length = PointDistance(before[k], before[k + 1]);
            const TPoint q{RoundInt(p.X + length * std::cos(g)), RoundInt(p.Y + length * std::sin(g))};
            if (q != c) {
                StorePoint(data, k + 1, q);
                moved = true;
            }
        }
        const std::vector<TPoint> now = PlainPoints(b, i);
        // Written even if no point moved, because copying the backup may itself have undone an
        // earlier run whose bounds were still stored.
        WriteBlockRect(GetMapObjectEntry(b, i) + 4, PointsWorldBounds(now.data(), n));
        if (moved)
            ++f.Changed;
    }
    UpdateMapDataBlockBounds(b);
}

// Replaces the selection instead of adding to it: objects of kinds not chosen are deselected. Only
// bits that flip are counted, so repeating the same choice reports no change.
void TB8MOBlockManipulator::SelectByKind(TB8MOBlockManipulatorFunction& f)
{
    if (!BeginRun(&f))
        return;
    const RunEnd end{*this, f};
    TQMOKindSet kinds = 0;
    if (f.GetBool("SelPolygons", true)) kinds |= MOKindBit(mokPolygon);
    if (f.GetBool("SelPolylines", false)) kinds |= MOKindBit(mokPolyline);
    if (f.GetBool("SelPolypoints", false)) kinds |= MOKindBit(mokPolypoint);
    for (int32_t i = 1; i <= ObjectCount(); ++i) {
        const uint8_t kind = KindOf(GetBlock(), i);
        const bool selected = kind < 16 && (kinds & MOKindBit(kind));
        if (selected != IsSelected(i)) {
            Selection.SetBit(i - 1, selected);
            ++f.SelectionChanged;
        }
    }
}

void TB8MOBlockManipulator::DeleteSelected(TB8MOBlockManipulatorFunction& f)
{
    if (!BeginRun(&f))
        return;
    const RunEnd end{*this, f};
    // All in one pass: one object at a time moved the rest of the block for
    // each, quadratic in what is deleted.
    std::vector<bool> remove(size_t(ObjectCount()) + 1);
    for (int32_t i = 1; i <= ObjectCount(); ++i)
        remove[size_t(i)] = IsSelected(i);
    // A negative result sends the work to the one-by-one loop below; zero or more is the number
    // deleted.
    if (const int32_t n = DeleteMapObjects(Block.data(), remove); n >= 0) {
        f.Deleted += n;
        return;
    }
    // Runs from the highest index down, because a deletion renumbers the objects after it, and the
    // selection bits are still those of the old numbering.
    for (int32_t i = ObjectCount(); i >= 1; --i)
        if (IsSelected(i) && DeleteMapObject(Block.data(), i))
            ++f.Deleted;
}
