/*
 * Loads a grid of datum shifts from an NTv2 stream and applies it to coordinates in either
 * direction. LoadGridFile clears the grid, calls the virtual Read and marks the grid Loaded only
 * on gsOK; until then Interpolate refuses every point. Reading is strictly sequential: overview
 * records, sub-grid records, then nodes. Conversions run from ForwardDegrees or InverseDegrees
 * through ShiftDegrees, which changes degrees to arc seconds, and Shift down to Interpolate. The
 * NZGD49 class adds the change of longitude sign and a fallback to the seven-parameter shift.
 */
#include "mapdata/coords/QGridShiftNTv2.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>

#include "mapdata/coords/QSMapProjMath.h"
#include "platform/core/Files.h"

namespace {

// A key that is not where the format puts it.
struct KeyMismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool SameText(std::string a, std::string b) {
    auto up = [](std::string& s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    };
    up(a);
    up(b);
    return a == b;
}

// The explicit length 3 makes the search set include the NUL character, so a value padded with
// spaces or zero bytes to its 8 characters compares equal to the bare name. Padding alone gives an
// empty string.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\0", 0, 3);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\0", std::string::npos, 3);
    return s.substr(b, e - b + 1);
}

// Reads one 16-byte record per call into rec_, so every call moves the stream on and the calls
// must come in the order of the file's records. The typed getters check the key first, then take
// the value from bytes 8 to 15.
class RecordReader {
public:
    RecordReader(std::istream& s, bool swap) : s_(s), swap_(swap) {}

    void Expect(const char* key) {
        if (!s_.read(reinterpret_cast<char*>(rec_), 16)) throw ReadFailure("record unreadable");
        std::string k(reinterpret_cast<char*>(rec_), 8);
        if (!SameText(Trim(k), key))
            throw KeyMismatch(std::string("Expected overview identifier ") + key + " not found");
    }
    int32_t Int(const char* key) {
        Expect(key);
        uint8_t b[4];
        std::memcpy(b, rec_ + 8, 4);
        if (swap_) std::reverse(b, b + 4);
        // Put together from the lowest byte up, so the result does not depend on the byte order of
        // the machine: bytes 01 02 00 00 give 0x0201 = 513.
        return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                    uint32_t(b[3]) << 24);
    }
    double Double(const char* key) {
        Expect(key);
        uint8_t b[8];
        std::memcpy(b, rec_ + 8, 8);
        if (swap_) std::reverse(b, b + 8);
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    std::string Text(const char* key) {
        Expect(key);
        return Trim(std::string(reinterpret_cast<char*>(rec_ + 8), 8));
    }

private:
    std::istream& s_;
    bool swap_;
    uint8_t rec_[16];
};

float ReadSingle(const uint8_t* p, bool swap) {
    uint8_t b[4] = {p[0], p[1], p[2], p[3]};
    if (swap) std::reverse(b, b + 4);
    const uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

} // namespace

void TQNTv2SubGrid::Reset() {
    Loaded = false;
    SUB_NAME.clear();
    PARENT.clear();
    CREATED.clear();
    UPDATED.clear();
    S_LAT = N_LAT = E_LONG = W_LONG = LAT_INC = LONG_INC = -1;
    GS_COUNT = -1;
    Swapped = false;
    Columns = Rows = -1;
    LastError.clear();
}

// Reset is virtual, so clearing a whole-file grid also clears its overview fields. Reset alone
// keeps Nodes but drops Loaded, which is enough to stop Interpolate from using them.
void TQNTv2SubGrid::Clear() {
    Reset();
    Nodes.clear();
    Nodes.shrink_to_fit();
}

int TQNTv2SubGrid::Read(std::istream& stream, bool swap) { return ReadSubGrid(stream, swap); }

int TQNTv2SubGrid::ReadSubGrid(std::istream& stream, bool swap) {
    Swapped = swap;
    try {
        RecordReader r(stream, swap);
        SUB_NAME = r.Text("SUB_NAME");
        PARENT = r.Text("PARENT");
        CREATED = r.Text("CREATED");
        UPDATED = r.Text("UPDATED");
        S_LAT = r.Double("S_LAT");
        N_LAT = r.Double("N_LAT");
        E_LONG = r.Double("E_LONG");
        W_LONG = r.Double("W_LONG");
        LAT_INC = r.Double("LAT_INC");
        LONG_INC = r.Double("LONG_INC");
        GS_COUNT = r.Int("GS_COUNT");
    } catch (const std::exception& e) {
        LastError = e.what();
        return gsBadSubGrid;
    }
    // Extent and increments must describe a grid before anything is sized
    // from them.
    const double limits[] = {S_LAT, N_LAT, E_LONG, W_LONG, LAT_INC, LONG_INC};
    for (double v : limits)
        if (!std::isfinite(v)) {
            LastError = "Grid extent is not a number";
            return gsBadSubGrid;
        }
    if (LAT_INC <= 0 || LONG_INC <= 0 || N_LAT <= S_LAT || W_LONG <= E_LONG) {
        LastError = "Grid extent or increments out of order";
        return gsBadSubGrid;
    }
    // Both edges carry nodes, hence the added 1: an extent of 3600 seconds with an increment of
    // 600 has 7 columns. The product is worked out in double and held to the int32 range before
    // the casts; as it must equal GS_COUNT, a negative count fails here too.
    const double cols = std::trunc((W_LONG - E_LONG) / LONG_INC) + 1;
    const double rows = std::trunc((N_LAT - S_LAT) / LAT_INC) + 1;
    if (GS_COUNT == 0 || cols <= 1 || rows <= 1 || cols * rows > std::numeric_limits<int32_t>::max() ||
        static_cast<double>(GS_COUNT) != cols * rows) {
        LastError = "Grid node count does not match its extent";
        return gsBadSubGrid;
    }
    Columns = static_cast<int32_t>(cols);
    Rows = static_cast<int32_t>(rows);
    // Nodes the stream cannot hold are not allocated for.
    const auto here = stream.tellg();
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(here);
    if (here < 0 || end < 0 || static_cast<uint64_t>(end - here) < static_cast<uint64_t>(GS_COUNT) * 16) {
        LastError = "Grid nodes run past the end of the file";
        return gsNodesUnreadable;
    }
    std::vector<uint8_t> raw;
    try {
        raw.resize(static_cast<size_t>(GS_COUNT) * 16);
        Nodes.assign(static_cast<size_t>(GS_COUNT) * 4, 0.0f);
    } catch (const std::bad_alloc&) {
        LastError = "Out of memory for the grid nodes";
        return gsNoMemory;
    }
    if (!stream.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) {
        LastError = "Grid nodes unreadable";
        return gsNodesUnreadable;
    }
    // Nodes keeps the file's order: float i comes from byte 4 * i, which puts the latitude shift
    // of node n at 4 * n and its longitude shift at 4 * n + 1.
    for (size_t i = 0; i < Nodes.size(); ++i) Nodes[i] = ReadSingle(raw.data() + 4 * i, swap);
    return gsOK;
}

bool TQNTv2SubGrid::Interpolate(double lat, double lon, double& dLat, double& dLon) const {
    if (!Loaded || !std::isfinite(lat) || !std::isfinite(lon)) return false;
    // Upper edges excluded.
    if (!(S_LAT <= lat && lat < N_LAT && E_LONG <= lon && lon < W_LONG)) return false;
    const int32_t col = static_cast<int32_t>(std::trunc((lon - E_LONG) / LONG_INC));
    const int32_t row = static_cast<int32_t>(std::trunc((lat - S_LAT) / LAT_INC));
    // A cell needs a node on each side, and an extent that is no whole number of increments ends
    // past its last node. With E_LONG 0, W_LONG 25 and LONG_INC 10 there are 3 columns; longitude
    // 22 falls in column 2, which has no neighbour 3, so the point is refused.
    if (col < 0 || row < 0 || col + 1 >= Columns || row + 1 >= Rows) return false;
    const double x = (lon - (col * LONG_INC + E_LONG)) / LONG_INC;
    const double y = (lat - (row * LAT_INC + S_LAT)) / LAT_INC;
    // a is the south-east corner of the cell, b its neighbour to the west, c and d the same pair
    // one row north. x and y run from 0 to 1 across the cell: at 0, 0 the formula below gives va,
    // and at 1, 1 it leaves vd.
    const size_t a = static_cast<size_t>(row) * Columns + col, b = a + 1, c = a + Columns, d = c + 1;
    auto value = [&](int k) {
        const double va = Nodes[4 * a + k], vb = Nodes[4 * b + k], vc = Nodes[4 * c + k], vd = Nodes[4 * d + k];
        return va + (vb - va) * x + (vc - va) * y + (va + vd - vb - vc) * x * y;
    };
    dLat = value(0);
    dLon = value(1);
    return true;
}

bool TQNTv2SubGrid::Shift(double& outLat, double& outLon, bool forward, double lat, double lon) const {
    double dLat, dLon;
    if (forward) {
        if (!Interpolate(lat, lon, dLat, dLon)) return false;
        outLat = lat + dLat;
        outLon = lon + dLon;
        return true;
    }
    // The shifts are tabulated by source position, but here only the shifted position is known.
    // Each pass looks up the shift at the current estimate and takes it off the original input;
    // taking it off the estimate would add the shifts up. After a failed lookup the estimate is
    // unchanged, so later passes fail too and the outputs stay unwritten.
    double eLat = lat, eLon = lon;
    bool ok = false;
    for (int i = 0; i < 4; ++i) {
        ok = Interpolate(eLat, eLon, dLat, dLon);
        if (!ok) continue; // the estimate stays; the last step decides
        eLat = lat - dLat;
        eLon = lon - dLon;
    }
    if (ok) {
        outLat = eLat;
        outLon = eLon;
    }
    return ok;
}

void TQGridShiftNTv2::Reset() {
    TQNTv2SubGrid::Reset();
    NUM_OREC = NUM_SREC = NUM_FILE = -1;
    GS_TYPE.clear();
    VERSION.clear();
    SYSTEM_F.clear();
    SYSTEM_T.clear();
    MAJOR_F = MINOR_F = MAJOR_T = MINOR_T = -1;
}

// Leaves the stream at the first sub-grid, where ReadSubGrid goes on. The system names are
// compared before that, so a grid for other datums is refused without loading its nodes.
int TQGridShiftNTv2::Read(std::istream& stream, bool swap) {
    try {
        RecordReader r(stream, swap);
        NUM_OREC = r.Int("NUM_OREC");
        NUM_SREC = r.Int("NUM_SREC");
        NUM_FILE = r.Int("NUM_FILE");
        GS_TYPE = r.Text("GS_TYPE");
        VERSION = r.Text("VERSION");
        SYSTEM_F = r.Text("SYSTEM_F");
        SYSTEM_T = r.Text("SYSTEM_T");
        MAJOR_F = r.Double("MAJOR_F");
        MINOR_F = r.Double("MINOR_F");
        MAJOR_T = r.Double("MAJOR_T");
        MINOR_T = r.Double("MINOR_T");
    } catch (const std::exception& e) {
        LastError = e.what();
        return gsBadOverview;
    }
    const std::string from = GetSourceSystem(), to = GetTargetSystem();
    if ((!from.empty() && !SameText(from, SYSTEM_F)) || (!to.empty() && !SameText(to, SYSTEM_T))) {
        LastError = "Grid shifts " + SYSTEM_F + " to " + SYSTEM_T;
        return gsWrongSystems;
    }
    return ReadSubGrid(stream, swap);
}

bool TQGridShiftNTv2::ShiftDegrees(bool forward, double lat, double lon, double& outLat,
                                   double& outLon) const {
    double a, b;
    if (!Shift(a, b, forward, lat * 3600, lon * 3600)) return false;
    outLat = a / 3600;
    outLon = b / 3600;
    return true;
}

bool TQGridShiftNTv2::ForwardDegrees(double lat, double lon, double& outLat, double& outLon) const {
    return ShiftDegrees(true, lat, lon, outLat, outLon);
}

bool TQGridShiftNTv2::InverseDegrees(double lat, double lon, double& outLat, double& outLon) const {
    return ShiftDegrees(false, lat, lon, outLat, outLon);
}

bool TQNZGD49to2000GridShiftNTv2::InGridArea(double lat, double lon) const {
    // A northern latitude or a western longitude is not folded into the NZ
    // area: such a point is not in the grid.
    return std::isfinite(lat) && std::isfinite(lon) && lat < -32 && lat > -49 && lon > 163 &&
           lon < 180;
}

// East longitude 174 goes to the grid as -174, and the sign is turned back on the result. A grid
// that is not loaded, or a point past its edge, makes ShiftDegrees fail and drops through to the
// formula; the return value does not tell which way was taken.
bool TQNZGD49to2000GridShiftNTv2::ShiftNZ(bool forward, double lat, double lon, double& outLat,
                                          double& outLon) const {
    double a, b;
    // NTv2 longitudes are positive west.
    if (InGridArea(lat, lon) && ShiftDegrees(forward, lat, -lon, a, b)) {
        outLat = a;
        outLon = -b;
        return true;
    }
    double h;
    return forward ? NZGD49ToWGS84(lat, lon, 0, false, outLat, outLon, h)
                   : WGS84ToNZGD49(lat, lon, 0, false, outLat, outLon, h);
}

bool TQNZGD49to2000GridShiftNTv2::ForwardDegrees(double lat, double lon, double& outLat,
                                                 double& outLon) const {
    return ShiftNZ(true, lat, lon, outLat, outLon);
}

bool TQNZGD49to2000GridShiftNTv2::InverseDegrees(double lat, double lon, double& outLat,
                                                 double& outLon) const {
    return ShiftNZ(false, lat, lon, outLat, outLon);
}

// The grid is cleared only once the file is open, so a missing file leaves an earlier grid usable.
// A failed read does not: the grid is then no longer Loaded, and LastError has the reason.
int LoadGridFile(TQNTv2SubGrid& grid, const std::string& fileName, bool swap) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(platform::NativePath(fileName), ec)) return gsFileMissing;
    std::ifstream f(platform::NativePath(fileName), std::ios::binary);
    if (!f) return gsCannotOpen;
    grid.Clear();
    const int r = grid.Read(f, swap);
    grid.Loaded = r == gsOK;
    return r;
}
