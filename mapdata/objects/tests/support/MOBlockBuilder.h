/*
 * Every adding call returns the builder, so calls can be chained. Build is const and leaves the
 * collected objects in place, so the same builder can be extended and built again.
 */
#pragma once
// Builds small map-data blocks for tests: objects are added in order, their
// data laid out without gaps, entry and header bounds computed.
#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/objects/QMOBlock.h"

namespace testsupport {

class MOBlockBuilder {
public:
    // Bounds left at kEmptyRect are worked out in Build, except for text-points objects; pass a
    // rectangle to store other values than the data would give.
    MOBlockBuilder& Raw(uint8_t kind, std::vector<uint8_t> data, uint32_t attribute = 0,
                        TRect bounds = kEmptyRect);
    MOBlockBuilder& Points(uint8_t kind, const std::vector<TPoint>& pts);
    MOBlockBuilder& Ellipse(const TRect& r);
    MOBlockBuilder& TextPoint(TPoint anchor, const std::string& text, uint16_t icon = 0,
                              uint8_t placement = 0, TRect bounds = kEmptyRect);
    MOBlockBuilder& StretchedText(TPoint anchor, const std::string& text, int32_t height);
    MOBlockBuilder& Multipart(const std::vector<uint32_t>& partRecords, const std::vector<TPoint>& pts);
    MOBlockBuilder& NamedLine(const std::string& name, const std::vector<TPoint>& pts);
    MOBlockBuilder& TextPoints(uint32_t textLength, const std::vector<std::pair<TPoint, std::string>>& pts);
    TQMOBlock Build() const;

private:
    struct Obj {
        uint8_t kind;
        std::vector<uint8_t> data;
        uint32_t attribute;
        TRect bounds;
    };
    std::vector<Obj> objs_;
};

std::vector<uint8_t> PointBytes(const std::vector<TPoint>& pts);

} // namespace testsupport
