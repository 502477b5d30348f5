/*
 * Loads a binary place file, sorts its places into a row-major grid of cells and finds the place
 * nearest to a map point. Loading checks the header before it reads the places and names;
 * BuildGrid then fills CellStart and CellPlaces, which NearestName walks in rings outwards from
 * the point's cell. Weights and reaches from the file decide which larger place is added to the
 * answer. A load without the grid leaves the names readable, but NearestName then finds nothing.
 */
#include "places/search/B8ControlerLocationNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/base/QAccess.h"
#include "foundation/files/QControlerIO.h"
#include "platform/core/Files.h"

namespace {

// A function-local static exists from its first use, whatever the start-up order of other statics.
// The reference lets the access helpers and the destructor change the pointer itself.
TB8ControlerLocationNames*& B8ControlerLocationNamesSlot()
{
    static TB8ControlerLocationNames* instance = nullptr;
    return instance;
}

// Indexed by kind, and in force until a load succeeds; a failed load leaves the current values.
// With reach 0, kind 0 cannot be added as the larger place, as no distance is below 0.
constexpr std::array<int32_t, 8> kDefaultWeights{0, 20000, 4000, 1000, 1000, 500, 200, 100};
constexpr std::array<int32_t, 8> kDefaultReaches{0, 150000, 100000, 50000, 40000, 20000, 10000, 10000};
// Nearest places of kinds 0 and 1 stand alone; from kind 2 on a larger place may be added.
constexpr int kMajorKinds = 2;
// A grid may hold this many cells per byte of the file (real files hold
// about one or two) before it counts as damaged: every cell costs memory
// and a search visits up to the whole grid.
constexpr int64_t kCellsPerFileByte = 16;
// Keeps small files usable: 1000 bytes would allow 16000 cells, so the floor of 65536 applies.
constexpr int64_t kMinCellAllowance = 1 << 16;

// Reads little-endian whatever the machine's byte order or the pointer's alignment: bytes 10 27 00
// 00 (hex) give 10000.
int32_t I32(const unsigned char* p)
{
    // The bytes are widened to unsigned first, since shifting a promoted int by 24 could run into
    // its sign bit.
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return int32_t(v);
}

// ReadAt may deliver less than asked, so the loop continues where the last read ended. Zero or a
// negative result counts as failure, which keeps a short file from looping forever.
bool ReadNamesFully(platform::File& file, int64_t offset, void* data, size_t count)
{
    auto* out = static_cast<unsigned char*>(data);
    while (count > 0) {
        const int64_t got = file.ReadAt(offset, out, count);
        if (got <= 0) return false;
        out += got;
        offset += got;
        count -= size_t(got);
    }
    return true;
}

// Doubles, because the difference of two 32-bit coordinates can exceed 32 bits, and its square far
// more so.
double Distance(TPoint a, const TB8ControlerLocationNames::TPlace& p)
{
    const double dx = double(p.X) - double(a.X);
    const double dy = double(p.Y) - double(a.Y);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

TB8ControlerLocationNames::TB8ControlerLocationNames()
    : Weights(kDefaultWeights), Reaches(kDefaultReaches)
{
}

TB8ControlerLocationNames::~TB8ControlerLocationNames()
{
    // An object that is not the shared instance must leave the slot alone.
    if (B8ControlerLocationNamesSlot() == this) B8ControlerLocationNamesSlot() = nullptr;
}

TB8ControlerLocationNames* TB8ControlerLocationNames::AccessInstance(int request)
{
    return AccessInstanceWith(B8ControlerLocationNamesSlot(), request, [] { return New(); });
}

void TB8ControlerLocationNames::ReleaseInstance() { ReleaseInstanceOf(B8ControlerLocationNamesSlot()); }

bool TB8ControlerLocationNames::EnsureLoaded(bool force)
{
    // After a failed attempt Tried blocks further file lookups unless force is set. Once loaded,
    // even force does not load again.
    if (!Loaded && (force || !Tried)) {
        std::string fileName = TQControlerIO::Instance()->FindFile(kFileName);
        LoadLocationNames(fileName, true);
        Tried = true;
    }
    return Loaded;
}

// The grid has to go together with Places, because CellPlaces holds indexes into it. Tried,
// Weights and Reaches stay as they are.
void TB8ControlerLocationNames::FreeAll()
{
    Places.clear();
    Places.shrink_to_fit();
    Names.clear();
    Names.shrink_to_fit();
    CellStart.clear();
    CellPlaces.clear();
    Outside.clear();
    GridRect = TRect{};
    Rows = Columns = 0;
    Loaded = false;
}

// The old data is freed before the file is opened, so a failed load also loses the names loaded
// before. New values reach the members after all reads have succeeded, and an exception such as a
// failed allocation turns into false.
bool TB8ControlerLocationNames::LoadLocationNames(const std::string& fileName, bool buildGrid)
{
    FreeAll();
    try {
        platform::File file;
        if (!file.Open(fileName, platform::File::ForRead)) return false;
        const int64_t fileSize = file.Size();
        unsigned char head[kHeaderSize];
        if (fileSize < kHeaderSize || !ReadNamesFully(file, 0, head, kHeaderSize)) return false;
        if (uint32_t(I32(head)) != kMagic || I32(head + 4) != 0) return false;
        const TRect grid{I32(head + 12), I32(head + 16), I32(head + 20), I32(head + 24)};
        const int32_t rows = I32(head + 28);
        const int32_t columns = I32(head + 32);
        const int32_t placeBytes = I32(head + 36);
        const int32_t nameBytes = I32(head + 40);
        // Sizes that the file cannot hold are refused before anything grows.
        if (placeBytes < 0 || nameBytes < 0 ||
            int64_t(kHeaderSize) + placeBytes + nameBytes > fileSize)
            return false;
        // Multiplied in 64 bits, as 50000 by 50000 would overflow 32. Zero or negative counts pass
        // here and simply yield no grid.
        if (rows > 0 && columns > 0 &&
            int64_t(rows) * columns > std::max(kMinCellAllowance, kCellsPerFileByte * fileSize))
            return false;
        std::array<int32_t, kKinds> weights{}, reaches{};
        // Weights fill bytes 44 to 75 and reaches 76 to 107, which ends exactly at the header size
        // of 108.
        for (int k = 0; k < kKinds; ++k) {
            weights[k] = I32(head + 44 + 4 * k);
            reaches[k] = I32(head + 76 + 4 * k);
        }
        std::vector<unsigned char> raw(static_cast<size_t>(placeBytes));
        if (placeBytes > 0 && !ReadNamesFully(file, kHeaderSize, raw.data(), raw.size())) return false;
        std::string names(size_t(nameBytes), '\0');
        if (nameBytes > 0 && !ReadNamesFully(file, int64_t(kHeaderSize) + placeBytes, names.data(), names.size()))
            return false;
        // The division drops an incomplete last record: 40 bytes give 2 places, while the names
        // still start after all 40.
        Places.resize(size_t(placeBytes / kPlaceSize));
        for (size_t i = 0; i < Places.size(); ++i) {
            const unsigned char* p = raw.data() + i * kPlaceSize;
            Places[i] = TPlace{I32(p), I32(p + 4), p[8], p[9], I32(p + 12)};
        }
        Names = std::move(names);
        Weights = weights;
        Reaches = reaches;
        GridRect = grid;
        Rows = rows;
        Columns = columns;
        if (buildGrid) BuildGrid();
        // Set last, so an exception while building the grid cannot leave the object marked as
        // loaded.
        Loaded = true;
    } catch (...) {
        FreeAll();
        return false;
    }
    return true;
}

// A counting sort in two passes: count the places of each cell, turn the counts into start
// positions, then file each index. An early return leaves CellStart empty.
void TB8ControlerLocationNames::BuildGrid()
{
    CellStart.clear();
    CellPlaces.clear();
    Outside.clear();
    const int64_t width = int64_t(GridRect.Right) - GridRect.Left;
    const int64_t height = int64_t(GridRect.Top) - GridRect.Bottom;
    if (width <= 0 || height <= 0 || Rows <= 0 || Columns <= 0) return;
    const size_t cells = size_t(Rows) * size_t(Columns);
    // -1 marks places that get no cell, by kind or by position; the second pass skips them.
    std::vector<int32_t> cellOf(Places.size(), -1);
    CellStart.assign(cells + 1, 0);
    for (size_t i = 0; i < Places.size(); ++i) {
        // Kinds beyond 7 have no meaning: such places are never named.
        if (Places[i].Kind >= kKinds) continue;
        int32_t column = 0, row = 0;
        if (CellOf(TPoint{Places[i].X, Places[i].Y}, column, row)) {
            cellOf[i] = row * Columns + column;
            ++CellStart[size_t(cellOf[i]) + 1];
        } else {
            Outside.push_back(int32_t(i));
        }
    }
    // Counts were stored one entry ahead, so this running sum yields the starts: cells with 2, 0
    // and 1 places give 0, 2, 2, 3.
    for (size_t c = 0; c < cells; ++c) CellStart[c + 1] += CellStart[c];
    CellPlaces.resize(size_t(CellStart[cells]));
    // Write positions are a copy, because advancing CellStart itself would destroy the cell
    // bounds.
    std::vector<int32_t> fill(CellStart.begin(), CellStart.end() - 1);
    for (size_t i = 0; i < Places.size(); ++i)
        if (cellOf[i] >= 0) CellPlaces[size_t(fill[size_t(cellOf[i])]++)] = int32_t(i);
}

// The mean of cell width and height, rounded: cells of 10000 by 6000 give 8000. NearestName
// divides by it and therefore checks for 0 first.
int32_t TB8ControlerLocationNames::CellSize() const
{
    if (Rows <= 0 || Columns <= 0) return 0;
    const double width = double(GridRect.Right) - GridRect.Left;
    const double height = double(GridRect.Top) - GridRect.Bottom;
    return int32_t(std::nearbyint((width / Columns + height / Rows) / 2));
}

// Scales the point's share of the rectangle to cells, row 0 lying at Bottom. With Left 0, Right
// 1000 and 10 columns, X 250 falls in column 2. The outputs stay untouched when it returns false.
bool TB8ControlerLocationNames::CellOf(TPoint point, int32_t& column, int32_t& row) const
{
    const double width = double(GridRect.Right) - GridRect.Left;
    const double height = double(GridRect.Top) - GridRect.Bottom;
    if (Rows <= 0 || Columns <= 0 || width <= 0 || height <= 0) return false;
    if (point.X < GridRect.Left || point.X > GridRect.Right || point.Y < GridRect.Bottom || point.Y > GridRect.Top)
        return false;
    column = int32_t(std::trunc((double(point.X) - GridRect.Left) / width * Columns));
    row = int32_t(std::trunc((double(point.Y) - GridRect.Bottom) / height * Rows));
    // The edges belong to the grid: X 1000 above computes to column 10, which is brought back to
    // 9.
    column = std::clamp(column, 0, Columns - 1);
    row = std::clamp(row, 0, Rows - 1);
    return true;
}

// The sum is taken in 64 bits so that a huge offset cannot wrap past the check; a bad range gives
// a fixed text instead of an exception.
std::string TB8ControlerLocationNames::NameText(int32_t offset, int32_t length) const
{
    if (offset < 0 || length < 0 || int64_t(offset) + length > int64_t(Names.size()))
        return "Location Name Undefined";
    return Names.substr(size_t(offset), size_t(length));
}

// Keeps the nearest place of each kind during one walk, then takes the nearest of those as the
// answer. The reach sets how many rings are walked; it is not compared with the distances found.
void TB8ControlerLocationNames::NearestName(TPoint point, int32_t reach, std::string& name,
                                            bool unknownWhenEmpty) const
{
    name.clear();
    Visits = 0;
    std::array<int32_t, kKinds> best;
    std::array<double, kKinds> bestDistance{};
    best.fill(-1);
    const int32_t cellSize = CellSize();
    int32_t column = 0, row = 0;
    if (!Places.empty() && cellSize > 0 && !CellStart.empty() && CellOf(point, column, row)) {
        // The centre cell counts as a ring. At least two are walked, because the nearest place may
        // lie just across a cell border. Reach 30000 with cells of 8000 gives 3.75, so 4 rings.
        const int64_t rings = std::max<int64_t>(2, int64_t(std::nearbyint(double(reach) / cellSize)));
        auto visit = [&](int64_t c, int64_t r) {
            ++Visits;
            const size_t cell = size_t(r) * size_t(Columns) + size_t(c);
            for (int32_t k = CellStart[cell]; k < CellStart[cell + 1]; ++k) {
                const TPlace& place = Places[size_t(CellPlaces[size_t(k)])];
                const double distance = Distance(point, place);
                // Kind is a valid index here because BuildGrid files no kind beyond 7. At equal
                // distance the place visited first stays.
                if (best[place.Kind] < 0 || bestDistance[place.Kind] > distance) {
                    best[place.Kind] = CellPlaces[size_t(k)];
                    bestDistance[place.Kind] = distance;
                }
            }
        };
        // Rings wholly beyond the grid hold no cell: the search ends there.
        const int64_t lastUseful = std::max({int64_t(column), int64_t(Columns) - 1 - column, int64_t(row),
                                             int64_t(Rows) - 1 - row});
        const int64_t last = std::min(rings - 1, lastUseful);
        // Each ring is walked only where it lies inside the grid, in the
        // ring's own order (top row, bottom row, then the sides row by row,
        // left before right): all rings together visit each cell at most
        // once, whatever the reach and the grid's shape.
        for (int64_t d = 0; d <= last; ++d) {
            // At distance 0 the top and bottom rows are the same cell, which would be visited
            // twice.
            if (d == 0) {
                visit(column, row);
                continue;
            }
            const int64_t left = std::max<int64_t>(0, column - d), right = std::min<int64_t>(Columns - 1, column + d);
            if (row + d < Rows)
                for (int64_t c = left; c <= right; ++c) visit(c, row + d);
            if (row - d >= 0)
                for (int64_t c = left; c <= right; ++c) visit(c, row - d);
            // The corner rows are already done: around row 5 at distance 2 the sides cover rows 4
            // to 6.
            const int64_t low = std::max<int64_t>(0, row - d + 1), high = std::min<int64_t>(Rows - 1, row + d - 1);
            const bool westIn = column - d >= 0, eastIn = column + d < Columns;
            if (westIn || eastIn)
                for (int64_t r = low; r <= high; ++r) {
                    if (westIn) visit(column - d, r);
                    if (eastIn) visit(column + d, r);
                }
        }
    }
    // The strict comparison gives a tie to the lower kind.
    int answer = -1;
    for (int k = 0; k < kKinds; ++k)
        if (best[k] >= 0 && (answer < 0 || bestDistance[k] < bestDistance[answer])) answer = k;
    if (answer >= 0) {
        const TPlace& place = Places[size_t(best[answer])];
        name = NameText(place.NameOffset, place.NameLength);
        if (answer >= kMajorKinds) {
            int larger = -1;
            double largerScore = 0;
            // Candidates are the kinds below the answer's, each within its own reach. With the
            // default tables, kind 1 at 50000 scores 0.4 and kind 2 at 5000 scores 0.8, so the
            // closer one wins despite its smaller weight.
            for (int k = 0; k < answer; ++k) {
                if (best[k] < 0 || !(bestDistance[k] < Reaches[k])) continue;
                // The lower bound avoids dividing by zero when the place lies on the point itself.
                const double score = Weights[k] / std::max(bestDistance[k], 0.001);
                if (larger < 0 || score > largerScore) {
                    larger = k;
                    largerScore = score;
                }
            }
            if (larger >= 0) {
                const TPlace& big = Places[size_t(best[larger])];
                name += ", " + NameText(big.NameOffset, big.NameLength);
            }
        }
    }
    if (name.empty() && unknownWhenEmpty) name = "Unknown";
}
