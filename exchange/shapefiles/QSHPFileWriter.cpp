/*
 * Writes map points, polygons and polylines as a shapefile pair, the shapes in ".shp" and their
 * index in ".shx". Open creates both as work files with blank headers; the write methods convert
 * points to output coordinates, build one record in a buffer and pass it to WriteRecord, which
 * appends to both files. The first shape written fixes the kind, and shapes of another kind are
 * refused. Finish fills in the headers from the running length, count and bounds, and Commit puts
 * both files in place; Close does both steps, and Discard drops the work.
 */
#include "exchange/shapefiles/QSHPFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "exchange/shapefiles/SHPHeader.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/QMOBlock.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/Files.h"

namespace {

// Start value for bounds: the box begins inside out (minimum 1e101, maximum -1e101), so the first
// point replaces all four sides.
constexpr double kNoBound = 1e101;

// The format mixes byte orders: file code, lengths, offsets and record numbers are big-endian,
// while version, shape types and coordinates are little-endian. Shifts give the same bytes on any
// machine.
void PutBig(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u >> 24), p[1] = uint8_t(u >> 16), p[2] = uint8_t(u >> 8), p[3] = uint8_t(u);
}

void PutLittle(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u >> 16), p[3] = uint8_t(u >> 24);
}

void PutDouble(uint8_t* p, double v) {
    uint64_t bits;
    // Copies the bit pattern, so the value is stored exactly, not converted to an integer.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(bits >> (8 * i));
}

void AppendLittle(std::vector<uint8_t>& out, int32_t v) {
    const size_t at = out.size();
    out.resize(at + 4);
    PutLittle(out.data() + at, v);
}

void AppendDouble(std::vector<uint8_t>& out, double v) {
    const size_t at = out.size();
    out.resize(at + 8);
    PutDouble(out.data() + at, v);
}

// Twice the signed area; positive for a counter-clockwise ring (y up).
double TwiceSignedArea(const std::vector<TPoint>& ring) {
    // Sums the cross products of neighbouring points. The square (0,0), (1,0), (1,1), (0,1) gives
    // 0 + 1 + 1 + 0 = 2, positive because it runs counter-clockwise. A repeated closing point adds
    // nothing.
    double sum = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const TPoint& a = ring[i];
        const TPoint& b = ring[(i + 1) % n];
        sum += double(a.X) * double(b.Y) - double(b.X) * double(a.Y);
    }
    return sum;
}

// A ring closed (its first point again at the end when it differs) and
// turned clockwise.
std::vector<TPoint> ClockwiseRing(const TPoint* points, int32_t count) {
    // count must be at least 1, since front and back of an empty ring are undefined; the callers
    // check this.
    std::vector<TPoint> ring(points, points + count);
    if (ring.back().X != ring.front().X || ring.back().Y != ring.front().Y) ring.push_back(ring.front());
    // Reversing comes after closing: a closed ring still starts and ends at the same point when
    // turned round.
    if (TwiceSignedArea(ring) > 0) std::reverse(ring.begin(), ring.end());
    return ring;
}

} // namespace

// wordLength is the whole file's length in 16-bit words, this header included. Fields not set here
// stay zero.
void BuildSHPHeader(uint8_t* header, int32_t wordLength, int32_t typeCode, double xmin, double ymin, double xmax,
                    double ymax) {
    std::memset(header, 0, SHPHeaderSize);
    PutBig(header, SHPFileCode);
    PutBig(header + 24, wordLength);
    PutLittle(header + 28, SHPVersion);
    PutLittle(header + 32, typeCode);
    PutDouble(header + 36, xmin);
    PutDouble(header + 44, ymin);
    PutDouble(header + 52, xmax);
    PutDouble(header + 60, ymax);
}

TQSHPFileWriter::~TQSHPFileWriter() { Discard(); }

// Clears the state of one file pair only; the projection and the streams are left alone.
void TQSHPFileWriter::Reset() {
    Kind = 0;
    RecordCount = 0;
    RunningWords = 0;
    XMin = YMin = kNoBound;
    XMax = YMax = -kNoBound;
    WriteFailed = false;
}

// Shp and Shx are borrowed from the two work files, so they are cleared here and not closed.
void TQSHPFileWriter::Release() {
    ShpFile.Discard();
    ShxFile.Discard();
    Shp = Shx = nullptr;
}

bool TQSHPFileWriter::Open(const std::string& fileName, bool overwrite, std::string& errorText) {
    errorText.clear();
    // A pair still open is finished and put in place first, not dropped; its result is not
    // reported.
    Close();
    const std::string shp = ChangeFileExt(fileName, ".shp");
    const std::string shx = ChangeFileExt(fileName, ".shx");
    if (!overwrite && (platform::FileExists(shp) || platform::FileExists(shx))) {
        errorText = "File(s) already exists";
        return false;
    }
    errno = 0;
    // Holds the name being tried: it changes to the ".shx" only once the ".shp" was created, so
    // the message names the right file.
    std::string failed = shp;
    if (ShpFile.Create(shp) && (failed = shx, ShxFile.Create(shx))) {
        Shp = ShpFile.Stream();
        Shx = ShxFile.Stream();
    }
    // Saved at once, because later calls may change errno.
    int error = errno;
    // Blank headers keep the room; Finish writes over them when length and bounds are known.
    uint8_t header[SHPHeaderSize] = {};
    if (!Shp || !Shx || std::fwrite(header, 1, sizeof header, Shp) != sizeof header ||
        std::fwrite(header, 1, sizeof header, Shx) != sizeof header) {
        if (Shp && Shx) error = errno;
        Release();
        Reset();
        // The user is told which file and why, not only that one failed.
        const std::string folder = ExtractFilePath(failed);
        std::string reason;
        if (!folder.empty() && !platform::DirectoryExists(folder))
            reason = "the folder " + folder + " does not exist";
        else if (platform::DirectoryExists(failed))
            reason = "a folder has that name";
        else
            reason = error != 0 ? std::string(std::strerror(error)) : std::string("the file cannot be written");
        errorText = "Unable to create/open SHP/SHX files (" + failed + "): " + reason;
        return false;
    }
    return true;
}

// Takes the kind if none is fixed yet, and tells whether the file accepts it. False when no file
// is open.
bool TQSHPFileWriter::FixKind(int kind) {
    if (!Shp) return false;
    if (Kind == 0) Kind = kind;
    return Kind == kind;
}

// Projection kind 1 gives degrees with longitude as x, kind 2 gives grid coordinates, and anything
// else the map's own. The last two are divided by 10, so 12345 becomes 1234.5. False when the
// conversion is absent or refuses the point.
bool TQSHPFileWriter::Convert(TPoint p, double& x, double& y) const {
    if (Projection && Projection->Kind == 1) {
        double latitude = 0, longitude = 0;
        if (!Projection->LatLongFromNative || !Projection->LatLongFromNative(p, latitude, longitude)) return false;
        x = longitude, y = latitude;
        return true;
    }
    if (Projection && Projection->Kind == 2) {
        TPoint grid;
        if (!Projection->GridFromNative || !Projection->GridFromNative(p, grid)) return false;
        x = grid.X / 10.0, y = grid.Y / 10.0;
        return true;
    }
    x = p.X / 10.0, y = p.Y / 10.0;
    return true;
}

void TQSHPFileWriter::Widen(double xmin, double ymin, double xmax, double ymax) {
    XMin = std::min(XMin, xmin), YMin = std::min(YMin, ymin);
    XMax = std::max(XMax, xmax), YMax = std::max(YMax, ymax);
}

// Lengths and offsets count 16-bit words, and an offset starts after the 50-word file header. A
// point has 20 bytes of content, 10 words, plus a 4-word record head: the first record lies at 50,
// the second at 64. A failed write is only remembered here and makes Finish return false.
void TQSHPFileWriter::WriteRecord(const std::vector<uint8_t>& content) {
    const int32_t words = int32_t(content.size() / 2);
    ++RecordCount;
    uint8_t head[8];
    PutBig(head, RecordCount);
    PutBig(head + 4, words);
    uint8_t index[8];
    PutBig(index, int32_t(50 + RunningWords));
    PutBig(index + 4, words);
    if (std::fwrite(head, 1, 8, Shp) != 8 || std::fwrite(content.data(), 1, content.size(), Shp) != content.size() ||
        std::fwrite(index, 1, 8, Shx) != 8)
        WriteFailed = true;
    RunningWords += words + 4;
}

bool TQSHPFileWriter::WritePoint(TPoint point) {
    if (!FixKind(skPoint)) return false;
    double x, y;
    if (!Convert(point, x, y)) return false;
    Buffer.clear();
    AppendLittle(Buffer, ShapeKindToSHPType(skPoint));
    AppendDouble(Buffer, x);
    AppendDouble(Buffer, y);
    WriteRecord(Buffer);
    Widen(x, y, x, y);
    return true;
}

// Writes all parts as one record; polygons and polylines share this layout and differ only in the
// type code. Callers pass at least one part, each with points, so the bounds are real values.
bool TQSHPFileWriter::WriteParts(int kind, const std::vector<std::vector<TPoint>>& parts) {
    // Every point is converted before anything is written, so that a point
    // the system cannot take leaves the files as they were.
    Coords.clear();
    double xmin = kNoBound, ymin = kNoBound, xmax = -kNoBound, ymax = -kNoBound;
    // With a first longitude of 179, a point at -179 differs by -358, which remainder turns into
    // 2, so it is written as 181 and the shape does not jump across the map.
    const bool degrees = Projection && Projection->Kind == 1;
    for (const auto& part : parts)
        for (const TPoint& p : part) {
            double x, y;
            if (!Convert(p, x, y)) return false;
            // Longitudes run on from the record's first across 180 degrees.
            if (degrees && !Coords.empty()) x = Coords[0] + std::remainder(x - Coords[0], 360.0);
            Coords.push_back(x), Coords.push_back(y);
            xmin = std::min(xmin, x), ymin = std::min(ymin, y);
            xmax = std::max(xmax, x), ymax = std::max(ymax, y);
        }
    Buffer.clear();
    // 44 bytes are the type, the four bounds and the two counts. Coords has two values a point, so
    // one part of 5 points takes 44 + 4 + 80 = 128 bytes.
    Buffer.reserve(44 + 4 * parts.size() + 8 * Coords.size());
    AppendLittle(Buffer, ShapeKindToSHPType(kind));
    AppendDouble(Buffer, xmin);
    AppendDouble(Buffer, ymin);
    AppendDouble(Buffer, xmax);
    AppendDouble(Buffer, ymax);
    AppendLittle(Buffer, int32_t(parts.size()));
    AppendLittle(Buffer, int32_t(Coords.size() / 2));
    // Each part is given by the index of its first point: parts of 5 and 4 points give 0 and 5.
    int32_t start = 0;
    for (const auto& part : parts) AppendLittle(Buffer, start), start += int32_t(part.size());
    for (double v : Coords) AppendDouble(Buffer, v);
    WriteRecord(Buffer);
    Widen(xmin, ymin, xmax, ymax);
    return true;
}

bool TQSHPFileWriter::WritePolygon(const TPoint* points, int32_t count) {
    if (!points || count < 1 || !Shp) return false;
    if (Kind != 0 && Kind != skPolygon) return false;
    std::vector<std::vector<TPoint>> parts{ClockwiseRing(points, count)};
    if (!WriteParts(skPolygon, parts)) return false;
    // Set only after success, so a shape that could not be converted does not tie an empty file to
    // its kind.
    Kind = skPolygon;
    return true;
}

// Unlike a polygon, the line keeps its direction and is not closed.
bool TQSHPFileWriter::WritePolyline(const TPoint* points, int32_t count) {
    if (!points || count < 1 || !Shp) return false;
    if (Kind != 0 && Kind != skPolyLine) return false;
    std::vector<std::vector<TPoint>> parts{std::vector<TPoint>(points, points + count)};
    if (!WriteParts(skPolyLine, parts)) return false;
    Kind = skPolyLine;
    return true;
}

// Gathers the block's polygons into one record, a ring for each; entries of other kinds are passed
// over. False when none is left.
bool TQSHPFileWriter::WriteBlockPolygons(const uint8_t* block) {
    if (!block || !Shp || (Kind != 0 && Kind != skPolygon)) return false;
    std::vector<std::vector<TPoint>> parts;
    const int32_t count = GetMapObjectCount(block);
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* entry = GetMapObjectEntry(block, i);
        // The stored length may be negative; only its size matters here. A point takes 8 bytes, so
        // 24 is the least for a ring of three points.
        const int32_t length = std::abs(GetMapObjectDataLength(entry));
        if (GetMapObjectEntryKind(entry) != mokPolygon || length < 24) continue;
        const uint8_t* data = GetMapObjectData(block, i);
        std::vector<TPoint> ring(length / 8);
        for (int32_t p = 0; p < int32_t(ring.size()); ++p) ring[p] = ReadBlockPoint(data, p);
        parts.push_back(ClockwiseRing(ring.data(), int32_t(ring.size())));
    }
    if (parts.empty() || !WriteParts(skPolygon, parts)) return false;
    Kind = skPolygon;
    return true;
}

// Works like WriteBlockPolygons, but takes polylines and polypoints, and a single point (8 bytes)
// is enough for a part.
bool TQSHPFileWriter::WriteBlockPolylines(const uint8_t* block) {
    if (!block || !Shp || (Kind != 0 && Kind != skPolyLine)) return false;
    std::vector<std::vector<TPoint>> parts;
    const int32_t count = GetMapObjectCount(block);
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* entry = GetMapObjectEntry(block, i);
        const int32_t length = std::abs(GetMapObjectDataLength(entry));
        const uint8_t kind = GetMapObjectEntryKind(entry);
        if ((kind != mokPolyline && kind != mokPolypoint) || length < 8) continue;
        const uint8_t* data = GetMapObjectData(block, i);
        std::vector<TPoint> line(length / 8);
        for (int32_t p = 0; p < int32_t(line.size()); ++p) line[p] = ReadBlockPoint(data, p);
        parts.push_back(std::move(line));
    }
    if (parts.empty() || !WriteParts(skPolyLine, parts)) return false;
    Kind = skPolyLine;
    return true;
}

// A failure in either step drops both work files. With nothing open, Finish returns false and so
// does this.
bool TQSHPFileWriter::Close() {
    if (!Finish()) {
        Discard();
        return false;
    }
    if (Commit()) return true;
    Discard();
    return false;
}

bool TQSHPFileWriter::Commit() {
    // Both or neither: a reader never finds a new ".shp" beside an old index.
    return TSHPTempFile::CommitAll({&ShxFile, &ShpFile});
}

void TQSHPFileWriter::Discard() {
    Release();
    Reset();
}

// Completes the work files without putting them in place, so a caller can commit them together
// with others. The writer's state is reset either way, and the write methods refuse shapes until
// the next Open.
bool TQSHPFileWriter::Finish() {
    bool written = false;
    if (Shp && Shx) {
        uint8_t header[SHPHeaderSize];
        const int32_t type = ShapeKindToSHPType(Kind);
        written = !WriteFailed;
        BuildSHPHeader(header, int32_t(50 + RunningWords), type, XMin, YMin, XMax, YMax);
        // The earlier result is tested last, so that the header is written even after a failed
        // record; the result stays false.
        written = std::fseek(Shp, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, Shp) == sizeof header &&
                  written;
        // An index entry is 8 bytes, 4 words, so three records make 50 + 12 = 62 words.
        BuildSHPHeader(header, 50 + 4 * RecordCount, type, XMin, YMin, XMax, YMax);
        written = std::fseek(Shx, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, Shx) == sizeof header &&
                  written;
        // Finish stands before the test so that both work files are finished even when something
        // failed before.
        written = ShpFile.Finish() && written;
        written = ShxFile.Finish() && written;
    }
    Shp = Shx = nullptr;
    if (!written) {
        ShpFile.Discard();
        ShxFile.Discard();
    }
    Reset();
    return written;
}
