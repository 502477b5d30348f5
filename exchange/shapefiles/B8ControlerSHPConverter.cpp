/*
 * Reads shapefiles and turns their records into one in-memory map data block in native
 * coordinates. VerifySHPFile checks a file's header against the chosen projection and words the
 * refusal; LoadShapes walks the records, drops or simplifies what the view cannot show and gathers
 * Entries and Data, from which BuildResult lays out Result. GetShapeBounds and CountSHPRecords
 * walk the same record headers for one extent or a count. The read buffer and the part and point
 * buffers live in the converter and are reused between calls, so one converter can serve one read
 * at a time.
 */
#include "exchange/shapefiles/B8ControlerSHPConverter.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "display/layers/B8SHPLayerServices.h"
#include "exchange/shapefiles/SHPHeader.h"
#include "foundation/base/QAccess.h"
#include "foundation/base/QGeom.h"
#include "foundation/base/QSError.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Files.h"

namespace {

// Reaching this cap ends LoadShapes without an error: the objects gathered so far are still built
// into the result.
constexpr uint32_t kMaxObjects = 65535;
// The data area (and with it the block) stays well inside its 32-bit size.
constexpr size_t kMaxDataWords = 1u << 29;
constexpr size_t kReadBuffer = 256 * 1024;

// Reads a file front to back through its own buffer; skips inside the
// buffer cost nothing, longer ones seek.
class SHPReader {
public:
    // Buffer is the caller's, kept between reads.
    SHPReader(const std::string& fileName, std::vector<uint8_t>& buffer) : Buffer(buffer) {
        if (Buffer.size() < kReadBuffer) Buffer.resize(kReadBuffer);
        File = std::fopen(platform::NativePath(fileName).c_str(), "rb");
        // The class does its own buffering, so the stream's buffer would just copy the bytes a
        // second time. setvbuf has to come before the first read.
        if (File) std::setvbuf(File, nullptr, _IONBF, 0);
    }
    ~SHPReader() {
        if (File) std::fclose(File);
    }
    SHPReader(const SHPReader&) = delete;
    SHPReader& operator=(const SHPReader&) = delete;

    bool IsOpen() const { return File != nullptr; }

    // Returns false when the file ends before n bytes are delivered; the target may then be partly
    // filled.
    bool Read(void* target, size_t n) {
        auto* out = static_cast<uint8_t*>(target);
        while (n > 0) {
            if (Pos == Len) {
                // With the buffer used up, a request at least as large as the buffer goes straight
                // into the target. For 300,000 bytes with 100 still buffered, the 100 are copied
                // first and the other 299,900 are read directly.
                if (n >= Buffer.size()) return std::fread(out, 1, n, File) == n;
                Len = std::fread(Buffer.data(), 1, Buffer.size(), File);
                Pos = 0;
                if (Len == 0) return false;
            }
            const size_t take = std::min(n, Len - Pos);
            std::memcpy(out, Buffer.data() + Pos, take);
            Pos += take;
            out += take;
            n -= take;
        }
        return true;
    }

    // Seeking beyond the end of a file is no error for fseeko, so true does not prove that the
    // bytes exist. Callers therefore compare a record's length with the rest of the file before
    // they skip.
    bool Skip(int64_t n) {
        if (n <= 0) return n == 0;
        if (uint64_t(n) <= Len - Pos) {
            Pos += size_t(n);
            return true;
        }
        // The file already stands at the end of the buffered bytes, so those not yet consumed come
        // off the distance: with 1000 left in the buffer, a skip of 5000 seeks 4000 ahead.
        n -= int64_t(Len - Pos);
        Pos = Len = 0;
        return fseeko(File, off_t(n), SEEK_CUR) == 0;
    }

private:
    std::FILE* File = nullptr;
    // Borrowed, not owned: two readers on the same vector would overwrite each other's bytes, and
    // the vector must outlive the reader.
    std::vector<uint8_t>& Buffer;
    size_t Pos = 0, Len = 0;
};

TRect BoxToNative(const TB8ProjectionInfo* record, const uint8_t* box) {
    // When the two longitudes lie on both sides of the 180 degree line, two converted corners
    // would not enclose the shape, so the whole native map area stands in for the box.
    if (LongitudesBothWaysRound180(record, ReadSHPDouble(box), ReadSHPDouble(box + 16))) return GetNativeMapBounds();
    const TPoint a = ShapePointToNative(record, ReadSHPDouble(box), ReadSHPDouble(box + 8));
    const TPoint b = ShapePointToNative(record, ReadSHPDouble(box + 16), ReadSHPDouble(box + 24));
    // The corners are sorted again after conversion, so Left <= Right and Bottom <= Top hold
    // whichever way the projection turns them.
    return {std::min(a.X, b.X), std::max(a.Y, b.Y), std::max(a.X, b.X), std::min(a.Y, b.Y)};
}

// The unsigned cast keeps extents beyond the signed 32-bit range: a width of 3,000,000,000 arrives
// as -1,294,967,296 and is read back as 3,000,000,000. Scale is in pixels per native unit.
double PixelSize(int32_t extent, double scale) { return double(uint32_t(extent)) * scale; }

bool FitsInPixels(const TRect& r, double scale, double pixels) {
    return PixelSize(WorldRectWidth(r), scale) <= pixels && PixelSize(WorldRectHeight(r), scale) <= pixels;
}

std::string RecordError(int32_t n, const char* what) { return "Damaged SHP record " + std::to_string(n) + ": " + what; }

// The coordinate system a shapefile's ".prj" names (its first PROJCS or
// GEOGCS name); empty without one.
std::string SHPFilePrjName(const std::string& fileName) {
    // Cuts off the last four characters, whatever they are, so the name is expected to end in an
    // extension such as ".shp".
    const std::string stem = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : fileName;
    // Both spellings are tried because file names may be case sensitive. The first one that opens
    // decides, even if no name is found in it.
    for (const char* ext : {".prj", ".PRJ"}) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(platform::NativePath(stem + ext).c_str(), "rb"),
                                                          &std::fclose);
        if (!f) continue;
        char text[4096];
        const size_t n = std::fread(text, 1, sizeof text, f.get());
        const std::string prj(text, n);
        size_t at = std::string::npos;
        // The key found earliest in the text wins. A projected system holds its geographic one
        // inside it, so PROJCS["A",GEOGCS["B"... yields A, the outer name.
        for (const char* key : {"PROJCS[\"", "GEOGCS[\""})
            if (const size_t k = prj.find(key); k != std::string::npos && k < at) at = k + std::strlen(key);
        if (at == std::string::npos) return {};
        const size_t end = prj.find('"', at);
        if (end == std::string::npos || end <= at) return {};
        return prj.substr(at, std::min<size_t>(end - at, 80));
    }
    return {};
}

// Which of the systems the program reads a ".prj" name stands for (its
// projection code), 0 for any other; told by the words the usual writers
// (GDAL, ESRI, QGIS) put in the name.
int PrjNameCode(const std::string& name) {
    // Letters and digits alone are kept, in lower case, so spelling variants meet: "NZGD2000 / New
    // Zealand Transverse Mercator 2000" becomes "nzgd2000newzealandtransversemercator2000".
    std::string key;
    for (const char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) key += char(std::tolower(static_cast<unsigned char>(c)));
    const auto has = [&key](const char* word) { return key.find(word) != std::string::npos; };
    if (has("newzealandtransversemercator") || has("nztm")) return mpNZTM;
    if (has("newzealandmapgrid") || has("nzmg")) return mpNZMG;
    // The order of these tests matters. Grid names often contain their datum's name, so other
    // grids must be turned away before the datum tests: "WGS 84 / Pseudo-Mercator" contains
    // "wgs84" but has to give 0, not mpWGS84.
    if (has("mercator") || has("circuit") || has("chatham") || has("tm2000") || has("utm")) return 0;
    if (has("newzealand1949") || has("nzgd49") || has("nzgd1949")) return mpNZGD49;
    if (has("wgs1984") || has("wgs84") || has("nzgd2000")) return mpWGS84;
    return 0;
}

// What a refused file holds: the coordinate system its ".prj" names, and
// whether its numbers are latitude and longitude or grid coordinates.
std::string SHPFileProjectionText(const std::string& fileName, const uint8_t* header) {
    bool degrees = true;
    // The four doubles from offset 36 on are the header's x and y limits. Values such as 174.8 and
    // -41.3 pass as degrees, while 1748735 makes it a grid; the negated comparison counts NaN as
    // not degrees.
    for (int offset = 36; offset <= 60; offset += 8)
        if (!(std::fabs(ReadSHPDouble(header + offset)) <= 360.0)) degrees = false;
    const std::string numbers = degrees ? "latitude and longitude" : "grid coordinates";
    const std::string name = SHPFilePrjName(fileName);
    return name.empty() ? "the file holds " + numbers + " (no .prj file names its projection)"
                        : "the file is in " + name + " (" + numbers + ")";
}

TB8ControlerSHPConverter*& B8ControlerSHPConverterSlot() {
    static TB8ControlerSHPConverter* instance = nullptr;
    return instance;
}

} // namespace

std::string SHPBoundsRefusalText(const std::string& fileName, const uint8_t* header,
                                 const TB8ProjectionInfo* record) {
    // A .prj that names another system than the one chosen says which, and
    // whether the program reads it at all.
    const std::string name = SHPFilePrjName(fileName);
    // -1 means that no name was found, 0 that the name is none of the systems known here. A name
    // that agrees with the chosen record falls through to the general text, as does a null header.
    const int code = name.empty() ? -1 : PrjNameCode(name);
    if (header && (code == 0 || (code > 0 && (!record || code != record->Code))))
        return "Incorrect SHP projection: " + SHPFileProjectionText(fileName, header) +
               (code == 0 ? ", which this program does not read" : "") + "; " +
               (record ? record->LongName : "no projection") + " was chosen";
    return "SHP violates bounds (possibly incorrect projection).";
}

TB8ControlerSHPConverter* TB8ControlerSHPConverter::AccessInstance(int request) {
    return AccessInstanceWith(B8ControlerSHPConverterSlot(), request, [] { return new TB8ControlerSHPConverter(); });
}

void TB8ControlerSHPConverter::ReleaseInstance() { ReleaseInstanceOf(B8ControlerSHPConverterSlot()); }

TB8ControlerSHPConverter::TB8ControlerSHPConverter() { EmptyResult(); }
TB8ControlerSHPConverter::~TB8ControlerSHPConverter() {
    // A converter created apart from the shared one must not clear the shared slot when it is
    // destroyed.
    if (B8ControlerSHPConverterSlot() == this) B8ControlerSHPConverterSlot() = nullptr;
}

// Returns 2 when the file can be used, 1 when it is refused with the reason in errorText, and 0
// when an exception was caught. The checks build on each other: size, then header format, then
// shape kind, then projection, and the bounds are converted last. A refusal for bounds outside the
// map still leaves the converted bounds in the output.
int TB8ControlerSHPConverter::VerifySHPFile(const std::string& fileName, const TB8ProjectionInfo* record,
                                            std::vector<uint8_t>& header, std::string& errorText, TRect& bounds) {
    bounds = kEmptyRect;
    errorText.clear();
    if (header.size() < SHPHeaderSize) header.resize(SHPHeaderSize);
    try {
        if (!platform::FileExists(fileName)) {
            errorText = "Unable to locate source file";
            return 1;
        }
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(platform::NativePath(fileName).c_str(), "rb"),
                                                          &std::fclose);
        const int64_t size = platform::FileSize(fileName);
        if (!f || size < 0) {
            errorText = "Unable to open source file";
            return 1;
        }
        if (size <= int64_t(SHPHeaderSize)) {
            // A whole header and nothing after it is a file of no shapes
            // (GDAL writes one for a layer of no features).
            const bool whole = size == int64_t(SHPHeaderSize) &&
                               std::fread(header.data(), 1, SHPHeaderSize, f.get()) == SHPHeaderSize &&
                               CheckSHPHeader(header.data(), SHPVersion, size);
            // A file without shapes is refused with 1 like the others; the text is what tells it
            // apart from a damaged one.
            errorText = whole ? kSHPNoShapesText : "Incorrect SHP file size";
            return 1;
        }
        if (std::fread(header.data(), 1, SHPHeaderSize, f.get()) < SHPHeaderSize) {
            errorText = "Unable to verify SHP file format";
            return 1;
        }
        if (!CheckSHPHeader(header.data(), SHPVersion, size)) {
            errorText = "Incorrect SHP file format";
            return 1;
        }
        if (!IsDrawableShapeKind(GetSHPShapeKind(header.data()))) {
            errorText = "SHP object type not supported";
            return 1;
        }
        if (!CheckSHPProjection(header.data(), record)) {
            errorText = "Incorrect SHP projection: " + SHPFileProjectionText(fileName, header.data()) + "; " +
                        (record ? record->LongName : "no projection") + " was chosen";
            return 1;
        }
        bounds = GetSHPHeaderBounds(header.data(), record);
        // The shapes are read into native (NZTM) numbers whichever view the
        // map shows: they are checked against what the map shows in those.
        if (!WorldRectsIntersect(NormalizeWorldRect(bounds, false), GetNativeMapBounds())) {
            errorText = SHPBoundsRefusalText(fileName, header.data(), record);
            return 1;
        }
        return 2;
    } catch (const std::exception& e) {
        errorText = e.what();
        return 0;
    }
}

void TB8ControlerSHPConverter::EmptyResult() {
    // Leaves a well-formed block of zero objects rather than an empty vector, so Result can be
    // read after a failed load or one with nothing in view.
    Result.assign(MapDataHeaderSize, 0);
    InitMapDataBlock(Result.data(), MapDataHeaderSize, kEmptyRect, 0, 0);
}

void TB8ControlerSHPConverter::AddObject(uint8_t kind, const TPoint* points, int32_t count, const TRect& bounds) {
    // The offset is in bytes from the start of the data area and has to be taken before the points
    // are pushed. With 10 words in Data, an object of 3 points gets offset 40 and length 24. Words
    // that LoadShapes appends after the points are not part of that length.
    Entries.push_back({kind, bounds, count * 8, uint32_t(Data.size() * 4)});
    for (int32_t i = 0; i < count; ++i) {
        Data.push_back(points[i].X);
        Data.push_back(points[i].Y);
    }
}

// Lays the block out as header, entry table and data area, one behind the other. Entries and Data
// must be complete by now, because the table's size fixes where the data begins.
void TB8ControlerSHPConverter::BuildResult() {
    const size_t count = Entries.size();
    const size_t total = MapDataHeaderSize + count * MapObjectEntrySize + Data.size() * 4;
    // The spare 50,000 bytes let later, slightly larger results reuse the same allocation.
    if (Result.capacity() < total) Result.reserve(total + 50000);
    Result.resize(total);
    TRect bounds = kEmptyRect;
    for (const Entry& e : Entries) bounds = UnionWorldRects(bounds, e.Bounds);
    InitMapDataBlock(Result.data(), uint32_t(total), bounds, int32_t(count), 0);
    uint8_t* entry = Result.data() + MapDataHeaderSize;
    for (const Entry& e : Entries) {
        InitMapObjectEntry(entry, e.Kind, e.Bounds, e.Length, e.Offset, 0);
        entry += MapObjectEntrySize;
    }
    // After the loop, entry points just past the table, where the data area starts. The block
    // stores little-endian words, so a plain copy will do on such a machine and others write word
    // by word.
    if constexpr (std::endian::native == std::endian::little) {
        if (!Data.empty()) std::memcpy(entry, Data.data(), Data.size() * 4);
    } else {
        for (size_t i = 0; i < Data.size(); ++i) WriteBlockInt32(entry + 4 * i, Data[i]);
    }
}

// Returns 2 on success, 1 without a projection record, which leaves the former Result in place,
// and 0 on failure, with the reason in LoadError and an empty Result. A recordNumber of 1 or more
// loads that record alone, a smaller one loads them all. With fullDetail set, neither the view nor
// the scale drops or simplifies anything.
int TB8ControlerSHPConverter::LoadShapes(const std::string& fileName, const TRect& layerBounds, int32_t recordNumber,
                                         bool fullDetail, const TB8ProjectionInfo* record, double scale,
                                         const TRect& view) {
    LoadError.clear();
    if (!record) return 1;
    // Written as a negation so that NaN is caught along with zero and negative scales.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    Entries.clear();
    Data.clear();
    if (!fullDetail && !WorldRectsIntersect(layerBounds, view)) {
        EmptyResult();
        return 2;
    }
    // A layer at most 2 pixels wide and high becomes a single box of kind 1 without opening the
    // file, whatever shapes it holds. No record number is appended to this box.
    if (!fullDetail && FitsInPixels(layerBounds, scale, 2)) {
        const TRect& b = layerBounds;
        const TPoint corners[4] = {{b.Left, b.Top}, {b.Right, b.Top}, {b.Right, b.Bottom}, {b.Left, b.Bottom}};
        AddObject(1, corners, 4, b);
        BuildResult();
        return 2;
    }
    // Loading is all or nothing: a damaged record also discards the objects read before it.
    auto fail = [&](const std::string& why) {
        LoadError = why;
        Entries.clear();
        Data.clear();
        EmptyResult();
        return 0;
    };
    const int64_t fileSize = platform::FileSize(fileName);
    SHPReader in(fileName, ReadBuffer);
    if (!in.IsOpen() || fileSize < 0) return fail("Unable to open source file");
    uint8_t header[SHPHeaderSize];
    if (!in.Read(header, sizeof header)) return fail("Unable to verify SHP file format");
    const TSHPShapeKind kind = GetSHPShapeKind(header);
    if (!IsDrawableShapeKind(kind)) return fail("SHP object type not supported");
    const int32_t typeCode = ShapeKindToSHPType(kind);
    const bool points = IsPointShapeKind(kind);
    const uint8_t objectKind = points ? 3 : IsPolygonShapeKind(kind) ? 1 : 2;
    // At a scale of 0.01 pixels per unit this is 100 units.
    const double minStep = 1.0 / scale; // one pixel in native units

    std::vector<TPoint> kept;        // one part's points, or every point of a point file
    TRect keptBounds = kEmptyRect;   // of a point file's points
    int64_t remaining = fileSize - int64_t(SHPHeaderSize);
    int32_t number = 0;
    uint8_t head[8], fixed[40];
    while (remaining > 8 && Entries.size() < kMaxObjects) {
        if (!in.Read(head, 8)) return fail(RecordError(number + 1, "unexpected end of file"));
        // Records are numbered by their position in the file; the number stored in the record
        // header is not consulted.
        ++number;
        // The length is stored big-endian in 16-bit words: a stored 10 means 20 bytes, which is a
        // plain point with its 4-byte type and two doubles.
        const int64_t content = int64_t(ReadSHPBigInt32(head + 4)) * 2;
        // The content needs at least its 4-byte shape type and must end inside the file. The skips
        // and buffer sizes below rely on this check.
        if (content < 4 || content > remaining - 8) return fail(RecordError(number, "wrong content length"));
        remaining -= 8 + content;
        if (recordNumber >= 1 && number != recordNumber) {
            if (number > recordNumber) break;
            if (!in.Skip(content)) return fail(RecordError(number, "unexpected end of file"));
            continue;
        }
        if (!in.Read(fixed, 4)) return fail(RecordError(number, "unexpected end of file"));
        const int32_t type = ReadSHPInt32(fixed);
        if (type == 0) { // a null shape: nothing to draw, but it keeps its number
            if (!in.Skip(content - 4)) return fail(RecordError(number, "unexpected end of file"));
            continue;
        }
        if (type != typeCode) return fail(RecordError(number, "shape type differs from the file's"));
        if (points) {
            // 20 bytes are the type and two doubles. Whatever a point record holds beyond them is
            // skipped below.
            if (content < 20 || !in.Read(fixed, 16)) return fail(RecordError(number, "point cut short"));
            const TPoint p = ShapePointToNative(record, ReadSHPDouble(fixed), ReadSHPDouble(fixed + 8));
            if (fullDetail || PointInWorldRect(view, p, true)) {
                if (kept.size() >= kMaxDataWords / 2) return fail("SHP file too large to draw");
                // Points from all records gather here and become one object after the loop, so
                // they carry no record numbers.
                kept.push_back(p);
                keptBounds = UnionWorldRectPoint(keptBounds, p);
            }
            if (!in.Skip(content - 20)) return fail(RecordError(number, "unexpected end of file"));
            continue;
        }
        // 44 bytes are the type (4), the box (32) and the two counts (4 each). Once the box is
        // read, 36 of them are consumed, which is what the skips below subtract.
        if (content < 44 || !in.Read(fixed, 32)) return fail(RecordError(number, "record cut short"));
        const TRect box = BoxToNative(record, fixed);
        if (!fullDetail && !WorldRectsIntersect(box, view)) {
            if (!in.Skip(content - 36)) return fail(RecordError(number, "unexpected end of file"));
            continue;
        }
        if (!fullDetail && FitsInPixels(box, scale, 2)) {
            const TPoint corners[4] = {
                {box.Left, box.Top}, {box.Right, box.Top}, {box.Right, box.Bottom}, {box.Left, box.Bottom}};
            // The 10 words are four corners of two coordinates each, plus the record number and
            // the part number.
            if (Data.size() + 10 > kMaxDataWords) return fail("SHP file too large to draw");
            AddObject(objectKind, corners, 4, box);
            Data.push_back(number);
            // Part 0 says that the box stands for the whole record; real parts are numbered from 1
            // below.
            Data.push_back(0);
            if (!in.Skip(content - 36)) return fail(RecordError(number, "unexpected end of file"));
            continue;
        }
        if (!in.Read(fixed, 8)) return fail(RecordError(number, "record cut short"));
        const int32_t numParts = ReadSHPInt32(fixed), numPoints = ReadSHPInt32(fixed + 4);
        // Computed in 64 bits so that huge counts cannot wrap around. One part with 4 points needs
        // 44 + 4 + 64 = 112 bytes. As the content lies within the file, this also limits the two
        // resizes below.
        if (numParts < 0 || numPoints < 0 || 44 + 4 * int64_t(numParts) + 16 * int64_t(numPoints) > content)
            return fail(RecordError(number, "part or point count beyond the record"));
        Parts.resize(size_t(numParts));
        if (numParts > 0 && !in.Read(Parts.data(), 4 * size_t(numParts)))
            return fail(RecordError(number, "unexpected end of file"));
        for (int32_t i = 0; i < numParts; ++i) {
            // The part starts were read as raw file bytes and are decoded in place to the
            // machine's byte order.
            Parts[size_t(i)] = ReadSHPInt32(reinterpret_cast<const uint8_t*>(&Parts[size_t(i)]));
            const int32_t start = Parts[size_t(i)];
            // Starts must not decrease or exceed numPoints, which keeps the point index below
            // inside Record. Equal starts are allowed and give an empty part.
            if (start < 0 || start > numPoints || (i > 0 && start < Parts[size_t(i - 1)]))
                return fail(RecordError(number, "part starts out of order"));
        }
        Record.resize(16 * size_t(numPoints));
        if (numPoints > 0 && !in.Read(Record.data(), Record.size()))
            return fail(RecordError(number, "unexpected end of file"));
        for (int32_t i = 0; i < numParts && Entries.size() < kMaxObjects; ++i) {
            const int32_t start = Parts[size_t(i)];
            // A part ends where the next one starts, the last one at numPoints: starts 0 and 5
            // with 9 points give points 0 to 4 and 5 to 8.
            const int32_t end = i + 1 < numParts ? Parts[size_t(i + 1)] : numPoints;
            if (end <= start) continue; // a part without points draws nothing
            if (Data.size() + 2 * size_t(end - start) + 2 > kMaxDataWords) return fail("SHP file too large to draw");
            kept.clear();
            TRect bounds = kEmptyRect;
            for (int32_t j = start; j < end; ++j) {
                const uint8_t* q = Record.data() + 16 * size_t(j);
                const TPoint p = ShapePointToNative(record, ReadSHPDouble(q), ReadSHPDouble(q + 8));
                // The first and last points of a part are kept, so lines keep their ends and
                // closed rings stay closed. Distance is measured from the last kept point, so
                // small steps add up: with a minStep of 100 and points at 0, 60 and 120, 60 is
                // dropped and 120 kept.
                if (!fullDetail && j > start && j + 1 < end) {
                    const double dx = double(p.X) - kept.back().X, dy = double(p.Y) - kept.back().Y;
                    if (std::sqrt(dx * dx + dy * dy) < minStep) continue;
                }
                kept.push_back(p);
                bounds = UnionWorldRectPoint(bounds, p);
            }
            AddObject(objectKind, kept.data(), int32_t(kept.size()), bounds);
            // Record and part number follow the points as two extra words outside the object's
            // length, so a drawn object can be traced back to its record.
            Data.push_back(number);
            Data.push_back(i + 1);
        }
        // Skips what follows the x and y pairs, such as Z or M values, to land on the next record
        // header.
        if (!in.Skip(content - 44 - 4 * int64_t(numParts) - 16 * int64_t(numPoints)))
            return fail(RecordError(number, "unexpected end of file"));
    }
    if (points && !kept.empty()) AddObject(objectKind, kept.data(), int32_t(kept.size()), keptBounds);
    // Also reached when nothing was in view or the requested record does not exist; the result is
    // then a block of zero objects and the return value is still 2.
    BuildResult();
    return 2;
}

// Here recordIndex counts from 0, while LoadShapes counts recordNumber from 1: index 0 is record
// number 1. False, with bounds left empty, means an index out of range, a null shape, or a file
// that is damaged or cannot be read.
bool TB8ControlerSHPConverter::GetShapeBounds(const std::string& fileName, int32_t recordIndex, TRect& bounds,
                                              const TB8ProjectionInfo* record) {
    bounds = kEmptyRect;
    if (recordIndex < 0) return false;
    const int64_t fileSize = platform::FileSize(fileName);
    SHPReader in(fileName, ReadBuffer);
    uint8_t header[SHPHeaderSize];
    if (!in.IsOpen() || fileSize < 0 || !in.Read(header, sizeof header)) return false;
    const bool points = IsPointShapeKind(GetSHPShapeKind(header));
    int64_t remaining = fileSize - int64_t(SHPHeaderSize);
    uint8_t head[8], fixed[36];
    for (int32_t index = 0; remaining > 8; ++index) {
        if (!in.Read(head, 8)) return false;
        const int64_t content = int64_t(ReadSHPBigInt32(head + 4)) * 2;
        if (content < 4 || content > remaining - 8) return false;
        remaining -= 8 + content;
        // Null shapes are counted along the way, so an index names the same record as in
        // LoadShapes.
        if (index < recordIndex) {
            if (!in.Skip(content)) return false;
            continue;
        }
        if (!in.Read(fixed, 4) || ReadSHPInt32(fixed) == 0) return false; // a null shape has no extent
        if (points) {
            if (content < 20 || !in.Read(fixed + 4, 16)) return false;
            const TPoint p = ShapePointToNative(record, ReadSHPDouble(fixed + 4), ReadSHPDouble(fixed + 12));
            // A point's extent has no width or height, so callers must not take a zero size for a
            // missing record.
            bounds = {p.X, p.Y, p.X, p.Y};
        } else {
            if (content < 36 || !in.Read(fixed + 4, 32)) return false;
            bounds = BoxToNative(record, fixed + 4);
        }
        return true;
    }
    return false;
}

// Reads the record headers alone and seeks over the contents. Null shapes count too. A damaged
// length ends the walk with the number of records before it, and a file that cannot be opened
// gives 0.
int64_t CountSHPRecords(const std::string& fileName) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(platform::NativePath(fileName).c_str(), "rb"),
                                                      &std::fclose);
    if (!f) return 0;
    const int64_t size = platform::FileSize(fileName);
    int64_t count = 0;
    uint8_t head[8];
    for (int64_t at = int64_t(SHPHeaderSize); at + 8 <= size;) {
        if (fseeko(f.get(), off_t(at), SEEK_SET) != 0 || std::fread(head, 1, 8, f.get()) != 8) break;
        // A record holds at least its shape type; a length below that (a
        // negative one above all) would stand still or walk backwards.
        const int64_t content = int64_t(ReadSHPBigInt32(head + 4)) * 2;
        if (content < 4 || content > size - at - 8) break;
        ++count;
        at += 8 + content;
    }
    return count;
}
