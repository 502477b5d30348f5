#pragma once
// The ready-made shapes of "Add Predefined Shape...": the outline of an
// ellipse, rectangle, triangle, arrow, star or shield, or a line given by
// distance and bearing, in shape units (y down) that fit a box of side 1
// around the origin, with the metres one unit stands for. The dialog's
// field checks live here too, so that they can be tested without a window.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/QGeom.h"

enum TB8PredefinedShapeItem : int {
    psEllipse = 0,
    psRectangle,
    psTriangle,
    psArrow,
    psStar,
    psShield,
    psLineGridNorth,
    psLineMagneticNorth,
};

struct TB8ShapeOutline {
    std::vector<TQDoublePoint> Points;
    double Size = 0.0; // metres per shape unit
};

// Height (or distance for the lines) and width in metres, the ellipse's
// point count, the angle (bearing) in degrees.
TB8ShapeOutline BuildPredefinedShape(int item, double height, double width, int32_t pointCount,
                                     double angleDegrees);
// Turns points as the dialog turns them: clockwise on screen (y down).
void TurnShapePoints(std::vector<TQDoublePoint>& points, double degrees);

// The field checks: a height or width below 3 m becomes "3.00", above
// 1000000 "1000000", unreadable "100.0"; a point count below 12 becomes
// "12", above 500 "500", unreadable "32". A valid text is kept.
std::string CheckShapeLength(const std::string& text);
std::string CheckShapePointCount(const std::string& text);
// The point-count text each item shows.
std::string ShapeItemPointCount(int item);
