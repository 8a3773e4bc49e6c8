// A Bézier path of the graphics layer: a list of elements (move, straight
// line, quadratic curve, cubic curve, close) in points, and the line width a
// stroke of it uses. Drawn by GraphicsContext; built and read by anyone.
//
// Like the phone platform's path type, a line or curve added while the path
// has no current point (nothing was moved to yet) is ignored, and after a
// close the current point is the start of the closed subpath.
//
// Owned by whoever holds it (shared, so it can ride in records); not locked:
// one thread at a time, normally the main thread.
#pragma once

#include "Platform/Graphics/Geometry.h"
#include "Platform/Records/Object.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The numbers are fixed: stored and exchanged element records carry them.
enum class PathElementType : unsigned {
    MoveToPoint = 0,          // points: the point
    AddLineToPoint = 1,       // points: the end point
    AddQuadCurveToPoint = 2,  // points: control, end
    AddCurveToPoint = 3,      // points: control 1, control 2, end
    CloseSubpath = 4,         // points: none
};

struct PathElement {
    PathElementType type = PathElementType::MoveToPoint;
    std::vector<Point> points;
    bool operator==(const PathElement&) const = default;
};

// How many points an element of that type carries.
std::size_t pathElementPointCount(PathElementType type);

class BezierPath : public Object {
public:
    BezierPath() = default;
    BezierPath(const BezierPath&) = default;
    BezierPath& operator=(const BezierPath&) = default;

    static std::shared_ptr<BezierPath> bezierPath() { return std::make_shared<BezierPath>(); }
    // An independent copy (elements and line width).
    std::shared_ptr<BezierPath> copy() const { return std::make_shared<BezierPath>(*this); }

    void moveToPoint(Point point);
    void addLineToPoint(Point point);
    void addQuadCurveToPoint(Point endPoint, Point controlPoint);
    void addCurveToPoint(Point endPoint, Point controlPoint1, Point controlPoint2);
    void closePath();
    void removeAllPoints();

    // Width of a stroke of this path, in points; 1.0 for a new path.
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }

    bool isEmpty() const { return elements_.empty(); }
    // The end of the last element, or nothing for an empty path.
    std::optional<Point> currentPoint() const { return current_; }
    const std::vector<PathElement>& elements() const { return elements_; }
    // The smallest rectangle holding every point of the path, control points
    // included (as the phone platform's path bounds); the zero rectangle for
    // an empty path.
    Rect bounds() const;

    bool operator==(const BezierPath& other) const {
        return elements_ == other.elements_ && lineWidth_ == other.lineWidth_;
    }

private:
    std::vector<PathElement> elements_;
    std::optional<Point> current_;
    std::optional<Point> subpathStart_;
    double lineWidth_ = 1.0;
};

}  // namespace platform
