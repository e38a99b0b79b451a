#pragma once
// Plane geometry in points, for layouts drawn by the desktop application: points, sizes and
// rectangles with union and containment. Rectangles are kept with a non-negative width and height.
// They live in their own namespace: short names like `Size` are taken by models that include them.
#include <algorithm>
#include <limits>

namespace Geometry {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;

    // The rectangle that stands for "nothing": a union ignores it.
    static Rect null() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, 0, 0};
    }
    bool isNull() const { return x == std::numeric_limits<double>::infinity(); }

    double minX() const { return x; }
    double midX() const { return x + width / 2; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double midY() const { return y + height / 2; }
    double maxY() const { return y + height; }

    // The smallest rectangle holding both; the null rectangle counts as empty.
    Rect united(const Rect& other) const {
        if (isNull()) return other;
        if (other.isNull()) return *this;
        double left = std::min(minX(), other.minX()), top = std::min(minY(), other.minY());
        return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
    }

    // The minimum edge belongs to the rectangle, the maximum edge does not.
    bool contains(Point p) const { return !isNull() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
};

}
