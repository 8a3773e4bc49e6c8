/*
 * Records drawing steps as a list of elements and computes their bounding box. The add methods
 * share two pieces of state besides the list: the current point, which decides whether a step is
 * accepted, and the start of the subpath, to which a close returns. A move sets both, so it has to
 * come first.
 */
#include "Platform/Graphics/BezierPath.h"

#include <algorithm>

namespace platform {

std::size_t pathElementPointCount(PathElementType type) {
    switch (type) {
        case PathElementType::MoveToPoint:
        case PathElementType::AddLineToPoint: return 1;
        case PathElementType::AddQuadCurveToPoint: return 2;
        case PathElementType::AddCurveToPoint: return 3;
        case PathElementType::CloseSubpath: return 0;
    }
    // Reached only for a value outside the enumerators, such as an unknown number cast to the
    // type.
    return 0;
}

void BezierPath::moveToPoint(Point point) {
    elements_.push_back({PathElementType::MoveToPoint, {point}});
    current_ = point;
    subpathStart_ = point;
}

void BezierPath::addLineToPoint(Point point) {
    if (!current_) return;
    elements_.push_back({PathElementType::AddLineToPoint, {point}});
    current_ = point;
}

void BezierPath::addQuadCurveToPoint(Point endPoint, Point controlPoint) {
    if (!current_) return;
    // Parameters come end point first, but the element stores the control first and the end last,
    // the order in which drawing code indexes the points.
    elements_.push_back({PathElementType::AddQuadCurveToPoint, {controlPoint, endPoint}});
    current_ = endPoint;
}

void BezierPath::addCurveToPoint(Point endPoint, Point controlPoint1, Point controlPoint2) {
    if (!current_) return;
    elements_.push_back({PathElementType::AddCurveToPoint, {controlPoint1, controlPoint2, endPoint}});
    current_ = endPoint;
}

void BezierPath::closePath() {
    if (!current_) return;
    elements_.push_back({PathElementType::CloseSubpath, {}});
    // A line added next starts here without a new move: after (0,0), (10,0), (10,10) and a close,
    // it runs from (0,0).
    current_ = subpathStart_;
}

void BezierPath::removeAllPoints() {
    elements_.clear();
    current_.reset();
    subpathStart_.reset();
}

Rect BezierPath::bounds() const {
    // The first point seeds all four extremes, so the initial zeros never stretch the box: (5,5)
    // and (8,9) give origin (5,5) and size 3 by 4.
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const PathElement& e : elements_) {
        for (const Point& p : e.points) {
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
            } else {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
        }
    }
    return any ? Rect(minX, minY, maxX - minX, maxY - minY) : Rect();
}

}  // namespace platform
