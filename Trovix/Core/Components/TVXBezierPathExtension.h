// Geometry helpers over the graphics layer's Bézier path, used by the
// signature capture: the end points of a path, a path through points, the
// polyline length and the point at a fraction of it, element records that
// describe a path, and an image of the path stroked.
//
// In element records a point is a two-number array [x, y]; a record is an
// array beginning with the element type number: [0, point] move, [1, point]
// line, [2, control, end] quadratic, [3, control 1, control 2, end] cubic,
// [4] close.
//
// Static helpers without state; any thread, one path at a time.
#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <vector>

namespace trovix {

class TVXBezierPathExtension {
public:
    // The end point of every element (move, line, quadratic and cubic curve);
    // close elements give none.
    static std::vector<platform::Point> points(const platform::BezierPath& path);
    // Move to the first point, straight lines to the others; none: an empty path.
    static std::shared_ptr<platform::BezierPath> pathWithPoints(const std::vector<platform::Point>& points);
    // Sum of the straight distances between consecutive points, added up in
    // 32-bit floating point; 0 for fewer than two points.
    static float length(const platform::BezierPath& path);
    // 0, then for each following point the running length over `length`
    // (0 when the length is 0), then a final 1.1.
    static std::vector<double> pointPercentArray(const platform::BezierPath& path);
    // The point at that fraction of `length` along the points: the first for
    // 0 or less, the last for 1 or more, the zero point for a path without
    // points; in between the segment's direction (end minus start) goes to
    // `slope` when one is given.
    static platform::Point pointAtPercent(const platform::BezierPath& path, double percent,
                                          platform::Point* slope = nullptr);
    static platform::Array bezierElements(const platform::BezierPath& path);
    // A new path from element records; a record of the wrong length, an
    // unknown type or a malformed point is skipped.
    static std::shared_ptr<platform::BezierPath> pathWithElements(const platform::Array& elements);
    // The path stroked in the colour on a clear image at the main screen's
    // scale, the size of its bounds grown by twice the line width, the path
    // shifted so that its bounds start one line width in from the corner.
    static std::shared_ptr<platform::Image> strokeImageWithColor(const platform::BezierPath& path,
                                                                 const platform::Color& color);
};

}  // namespace trovix
