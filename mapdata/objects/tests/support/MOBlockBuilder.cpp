/*
 * Each adding method encodes its arguments into the byte layout of its kind and passes them to
 * Raw, which only appends them to objs_. No block exists until Build, which sums the data sizes,
 * initialises a block of that size and fills entries and data in a single pass. Bounds are worked
 * out from what is already written, so they follow the data they depend on.
 */
#include "mapdata/objects/tests/support/MOBlockBuilder.h"

namespace testsupport {

namespace {
// Writes the low byte first whatever the host's byte order: 258 becomes 2, 1, 0, 0.
void Put32(std::vector<uint8_t>& d, uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

std::vector<uint8_t> PointBytes(const std::vector<TPoint>& pts) {
    std::vector<uint8_t> d;
    for (const auto& p : pts) {
        Put32(d, static_cast<uint32_t>(p.X));
        Put32(d, static_cast<uint32_t>(p.Y));
    }
    return d;
}

MOBlockBuilder& MOBlockBuilder::Raw(uint8_t kind, std::vector<uint8_t> data, uint32_t attribute,
                                    TRect bounds) {
    objs_.push_back({kind, std::move(data), attribute, bounds});
    return *this;
}

MOBlockBuilder& MOBlockBuilder::Points(uint8_t kind, const std::vector<TPoint>& pts) {
    return Raw(kind, PointBytes(pts));
}

MOBlockBuilder& MOBlockBuilder::Ellipse(const TRect& r) {
    std::vector<uint8_t> d;
    for (int32_t v : {r.Left, r.Top, r.Right, r.Bottom}) Put32(d, static_cast<uint32_t>(v));
    return Raw(mokEllipse, d);
}

MOBlockBuilder& MOBlockBuilder::TextPoint(TPoint anchor, const std::string& text, uint16_t icon,
                                          uint8_t placement, TRect bounds) {
    std::vector<uint8_t> d = PointBytes({anchor});
    d.insert(d.end(), {placement, 0, 2, 5});
    d.insert(d.end(), text.begin(), text.end());
    return Raw(mokTextPoint, d, icon, bounds);
}

MOBlockBuilder& MOBlockBuilder::StretchedText(TPoint anchor, const std::string& text, int32_t height) {
    std::vector<uint8_t> d = PointBytes({anchor});
    d.insert(d.end(), {0, 0, 0, 0});
    d.insert(d.end(), text.begin(), text.end());
    // The bounds carry the height, with an odd unit going below the anchor: height 5 at y 10 gives
    // top 12 and bottom 7. The width is zero.
    const int32_t top = anchor.Y + height / 2;
    return Raw(mokStretchedText, d, 0, {anchor.X, top, anchor.X, top - height});
}

MOBlockBuilder& MOBlockBuilder::Multipart(const std::vector<uint32_t>& parts, const std::vector<TPoint>& pts) {
    std::vector<uint8_t> d;
    // Each part takes eight bytes, the given value and a zero, all ahead of the points; the part
    // count travels in the attribute.
    for (uint32_t p : parts) {
        Put32(d, p);
        Put32(d, 0);
    }
    const auto pb = PointBytes(pts);
    d.insert(d.end(), pb.begin(), pb.end());
    return Raw(mokMultipartPolygon, d, static_cast<uint32_t>(parts.size()));
}

MOBlockBuilder& MOBlockBuilder::NamedLine(const std::string& name, const std::vector<TPoint>& pts) {
    std::vector<uint8_t> d;
    Put32(d, 7);
    Put32(d, static_cast<uint32_t>(name.size()));
    d.insert(d.end(), name.begin(), name.end());
    const auto pb = PointBytes(pts);
    d.insert(d.end(), pb.begin(), pb.end());
    return Raw(mokNamedThickLine, d);
}

MOBlockBuilder& MOBlockBuilder::TextPoints(uint32_t textLength,
                                           const std::vector<std::pair<TPoint, std::string>>& pts) {
    std::vector<uint8_t> d;
    Put32(d, textLength);
    Put32(d, static_cast<uint32_t>(pts.size()));
    for (const auto& [p, t] : pts) {
        const auto pb = PointBytes({p});
        d.insert(d.end(), pb.begin(), pb.end());
        std::string text = t;
        // Texts have a fixed length, padded or cut to fit: with 4, "ab" gets two spaces and
        // "abcde" becomes "abcd".
        text.resize(textLength, ' ');
        d.insert(d.end(), text.begin(), text.end());
    }
    return Raw(mokTextPoints, d);
}

TQMOBlock MOBlockBuilder::Build() const {
    int32_t dataLength = 0;
    for (const auto& o : objs_) dataLength += static_cast<int32_t>(o.data.size());
    const int32_t count = static_cast<int32_t>(objs_.size());
    TQMOBlock b(CalcMapDataBlockSize(count, dataLength));
    InitMapDataBlockForObjects(b.data(), kEmptyRect, count, dataLength, 0);
    uint32_t offset = 0;
    // The data area follows a 32-byte header and one 32-byte entry per object.
    uint8_t* area = b.data() + 32 + 32 * count;
    for (int32_t i = 0; i < count; ++i) {
        const auto& o = objs_[i];
        InitMapObjectEntry(GetMapObjectEntry(b.data(), i + 1), o.kind, o.bounds,
                           static_cast<int32_t>(o.data.size()), offset, o.attribute);
        b[32 * (i + 1)] = o.kind; // keep a flag bit when a test sets one
        std::copy(o.data.begin(), o.data.end(), area + offset);
        offset += static_cast<uint32_t>(o.data.size());
        // Bounds given by the caller are kept; kEmptyRect asks for them to be computed, which
        // needs the data copied above. The mask drops the flag bit, so flagged text points are
        // skipped too and keep empty bounds.
        if (o.bounds == kEmptyRect && (o.kind & 127) != mokTextPoints) UpdateMapObjectBounds(b.data(), i + 1);
    }
    UpdateMapDataBlockBounds(b.data());
    return b;
}

} // namespace testsupport
