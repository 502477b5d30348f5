#include "display/view/B8PredefinedShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "foundation/base/QMath.h"

namespace {

constexpr double kPi = std::numbers::pi;

bool ReadNumber(const std::string& text, double& value)
{
    const char* s = text.c_str();
    while (*s == ' ') ++s;
    char* end = nullptr;
    value = std::strtod(s, &end);
    if (end == s)
        return false;
    while (*end == ' ') ++end;
    return *end == '\0' && std::isfinite(value);
}

} // namespace

void TurnShapePoints(std::vector<TQDoublePoint>& points, double degrees)
{
    for (TQDoublePoint& p : points) {
        const double r = std::hypot(p.X, p.Y);
        const double t = VectorAngle(p.X, p.Y) + degrees * kPi / 180;
        p = {r * std::cos(t), r * std::sin(t)};
    }
}

TB8ShapeOutline BuildPredefinedShape(int item, double height, double width, int32_t pointCount,
                                     double angleDegrees)
{
    TB8ShapeOutline s;
    std::vector<TQDoublePoint>& p = s.Points;
    switch (item) {
    case psEllipse: {
        const int32_t n = std::clamp(pointCount, 12, 500);
        for (int32_t i = 0; i < n; ++i) p.push_back({std::cos(2 * kPi * i / n), std::sin(2 * kPi * i / n)});
        break;
    }
    case psRectangle: p = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}; break;
    case psTriangle: p = {{-1, -1}, {1, 0}, {-1, 1}}; break;
    case psArrow: p = {{1, 0}, {0, 1}, {0, 0.6}, {-1, 0.6}, {-1, -0.6}, {0, -0.6}, {0, -1}}; break;
    case psStar:
        p = {{1, 0}, {0.24, 0.24}, {0, 1}, {-0.24, 0.24}, {-1, 0}, {-0.24, -0.24}, {0, -1}, {0.24, -0.24}};
        break;
    case psShield: {
        p.push_back({-1, -1});
        for (int i = 1; i <= 7; ++i) {
            const double a = kPi + i * kPi / 8;
            p.push_back({0.5 * std::cos(a) - 0.5, -1 - 0.25 * std::sin(a)});
        }
        p.push_back({0, -0.95});
        for (int i = 1; i <= 7; ++i) {
            const double a = kPi + i * kPi / 8;
            p.push_back({0.5 * std::cos(a) + 0.5, -1 - 0.25 * std::sin(a)});
        }
        p.push_back({1, -1});
        p.push_back({1, 0});
        for (int i = 1; i <= 7; ++i) {
            const double a = -i * kPi / 16;
            p.push_back({std::cos(a), -std::sin(a)});
        }
        p.push_back({0, 1});
        for (int i = 1; i <= 7; ++i) {
            const double a = 3 * kPi / 2 - i * kPi / 16;
            p.push_back({std::cos(a), -std::sin(a)});
        }
        p.push_back({-1, 0});
        break;
    }
    case psLineGridNorth:
    case psLineMagneticNorth: p = {{0, 0}, {0, -0.5}}; break;
    default: return s;
    }
    const bool line = item == psLineGridNorth || item == psLineMagneticNorth;
    if (!line && width != 0)
        for (TQDoublePoint& q : p) q.Y *= height / width;
    if (angleDegrees != 0 || item == psLineMagneticNorth)
        TurnShapePoints(p, angleDegrees);
    if (line) {
        s.Size = height * 2;
        return s;
    }
    double m = 0;
    for (const TQDoublePoint& q : p) m = std::max({m, std::fabs(q.X), std::fabs(q.Y)});
    if (m == 0)
        m = 1;
    for (TQDoublePoint& q : p) q = {q.X / (2 * m), q.Y / (2 * m)};
    s.Size = width * m;
    return s;
}

std::string CheckShapeLength(const std::string& text)
{
    double v;
    if (!ReadNumber(text, v))
        return "100.0";
    if (v < 3)
        return "3.00";
    if (v > 1000000)
        return "1000000";
    return text;
}

std::string CheckShapePointCount(const std::string& text)
{
    double v;
    if (!ReadNumber(text, v))
        return "32";
    if (v < 12)
        return "12";
    if (v > 500)
        return "500";
    return text;
}

std::string ShapeItemPointCount(int item)
{
    static const char* const kCounts[] = {"32", "4", "3", "7", "8", "34", "2", "2"};
    return (item >= 0 && item < 8) ? kCounts[item] : "32";
}
