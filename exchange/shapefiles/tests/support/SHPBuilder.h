/*
 * Assembles a shapefile in memory and can write it to disk. Point, Shape and Null each encode one
 * record's content and pass it to Content, which adds the record header and appends both to a
 * shared buffer. The file header depends on the total size and on the box of all shapes, so Bytes
 * creates it last, in front of the buffered records. Calls chain, and Bytes can be taken at any
 * stage because it changes nothing.
 */
#pragma once
// Builds small ".shp" files byte by byte from the published layout, for the
// cases the real tools never write: damaged records, null shapes, tens of
// thousands of records. Records hold plain (no Z or M) shapes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using XY = std::pair<double, double>;

class SHPBuilder {
public:
    explicit SHPBuilder(int32_t type) : Type(type) {}

    SHPBuilder& Point(double x, double y) {
        std::vector<uint8_t> c;
        Int(c, Type);
        Double(c, x);
        Double(c, y);
        Widen(x, y);
        return Content(c);
    }
    // A polyline or polygon record of the given parts.
    SHPBuilder& Shape(const std::vector<std::vector<XY>>& parts) {
        std::vector<uint8_t> c;
        double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
        int32_t count = 0;
        for (const auto& part : parts)
            for (const auto& [x, y] : part) {
                xmin = std::min(xmin, x), xmax = std::max(xmax, x);
                ymin = std::min(ymin, y), ymax = std::max(ymax, y);
                ++count;
            }
        Int(c, Type);
        Double(c, xmin), Double(c, ymin), Double(c, xmax), Double(c, ymax);
        Int(c, int32_t(parts.size()));
        Int(c, count);
        int32_t start = 0;
        for (const auto& part : parts) {
            // Each part is stored as the index of its first point in the joined point list: parts
            // of 5 and 4 points give 0 and 5.
            Int(c, start);
            start += int32_t(part.size());
        }
        for (const auto& part : parts)
            for (const auto& [x, y] : part) Double(c, x), Double(c, y);
        Widen(xmin, ymin);
        Widen(xmax, ymax);
        return Content(c);
    }
    // A null record is just the type 0, whatever the file's type, and leaves the file box alone.
    SHPBuilder& Null() {
        std::vector<uint8_t> c;
        Int(c, 0);
        return Content(c);
    }
    // Any record content, with its true length in the record header.
    SHPBuilder& Content(const std::vector<uint8_t>& content) {
        // Record numbers start at 1. Content is not parsed, so raw bytes passed in directly do not
        // widen the file box.
        BigInt(Records, ++Count);
        // Lengths count 16-bit words without the 8-byte record header: a point's 20 bytes give 10.
        // Content should have an even size, as halving drops an odd byte.
        BigInt(Records, int32_t(content.size() / 2));
        Records.insert(Records.end(), content.begin(), content.end());
        return *this;
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        BigInt(out, 9994);
        for (int i = 0; i < 5; ++i) BigInt(out, 0);
        // The file length is also in words and includes the 100-byte header: one point record
        // gives (100 + 28) / 2 = 64.
        BigInt(out, int32_t((100 + Records.size()) / 2));
        Int(out, 1000);
        Int(out, Type);
        Double(out, Box[0]), Double(out, Box[1]), Double(out, Box[2]), Double(out, Box[3]);
        for (int i = 0; i < 4; ++i) Double(out, 0);
        out.insert(out.end(), Records.begin(), Records.end());
        return out;
    }
    void Write(const std::string& path) const { WriteBytes(path, Bytes()); }

    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static void Int(std::vector<uint8_t>& out, int32_t v) {
        // Shifting the unsigned value gives the same little-endian bytes on any host, also for
        // negative numbers.
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    static void BigInt(std::vector<uint8_t>& out, int32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    static void Double(std::vector<uint8_t>& out, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) out.push_back(uint8_t(bits >> (8 * i)));
    }

private:
    void Widen(double x, double y) {
        // The first point replaces the zero box; otherwise the origin would always lie inside the
        // file's extent.
        if (!HasBox) Box[0] = Box[2] = x, Box[1] = Box[3] = y;
        HasBox = true;
        Box[0] = std::min(Box[0], x), Box[1] = std::min(Box[1], y);
        Box[2] = std::max(Box[2], x), Box[3] = std::max(Box[3], y);
    }
    int32_t Type;
    int32_t Count = 0;
    std::vector<uint8_t> Records;
    double Box[4] = {0, 0, 0, 0};
    bool HasBox = false;
};

} // namespace testsupport
