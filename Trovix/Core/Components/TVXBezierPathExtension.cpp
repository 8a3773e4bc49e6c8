/*
 * Works on a path in two ways. The measuring helpers reduce it to its end points and treat these
 * as a polyline: `points` feeds `length`, both feed `pointPercentArray`, and `pointAtPercent`
 * searches the resulting fractions. The record helpers keep control points as well, so
 * `pathWithElements` can rebuild the elements that `bezierElements` wrote; the line width is not
 * part of the records. Stroking draws the path itself into a bitmap.
 */
#include "Trovix/Core/Components/TVXBezierPathExtension.h"

#include "Platform/Graphics/ImageContext.h"
#include "Platform/Graphics/Screen.h"

#include <cmath>
#include <optional>

namespace trovix {

using platform::Array;
using platform::BezierPath;
using platform::PathElement;
using platform::PathElementType;
using platform::Point;
using platform::Value;

namespace {

float distance(const Point& a, const Point& b) {
    const float dx = static_cast<float>(b.x - a.x);
    const float dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

Value pointRecord(const Point& p) { return Value(Array{p.x, p.y}); }

// Gives nothing unless the value is an array of exactly two entries that both convert to numbers.
std::optional<Point> pointFromRecord(const Value& v) {
    const Array* a = v.ifArray();
    if (!a || a->size() != 2) return std::nullopt;
    auto x = (*a)[0].toDouble();
    auto y = (*a)[1].toDouble();
    if (!x || !y) return std::nullopt;
    return Point(*x, *y);
}

}  // namespace

std::vector<Point> TVXBezierPathExtension::points(const BezierPath& path) {
    std::vector<Point> out;
    for (const PathElement& e : path.elements()) {
        // An element's end point is its last one, after any control points. Close elements hold
        // none, so the closing edge is missing from the measurements.
        if (!e.points.empty()) out.push_back(e.points.back());
    }
    return out;
}

std::shared_ptr<BezierPath> TVXBezierPathExtension::pathWithPoints(const std::vector<Point>& points) {
    auto path = BezierPath::bezierPath();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0) path->moveToPoint(points[i]);
        else path->addLineToPoint(points[i]);
    }
    return path;
}

float TVXBezierPathExtension::length(const BezierPath& path) {
    const auto pts = points(path);
    float total = 0.0f;
    // Curves count by their chord, and the jump to a later subpath counts too, since its move
    // point is in the list.
    for (std::size_t i = 1; i < pts.size(); ++i) total += distance(pts[i - 1], pts[i]);
    return total;
}

std::vector<double> TVXBezierPathExtension::pointPercentArray(const BezierPath& path) {
    const auto pts = points(path);
    const float total = length(path);
    // Entry i belongs to point i, with the 1.1 as one extra entry at the end. Points (0,0), (3,4),
    // (3,9) give 0, 0.5, 1, 1.1.
    std::vector<double> out{0.0};
    float running = 0.0f;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        running += distance(pts[i - 1], pts[i]);
        // Points that all coincide have no length to share out.
        out.push_back(total > 0.0f ? static_cast<double>(running / total) : 0.0);
    }
    out.push_back(1.1);
    return out;
}

Point TVXBezierPathExtension::pointAtPercent(const BezierPath& path, double percent, Point* slope) {
    const auto pts = points(path);
    if (pts.empty()) return Point();
    // Written as a negation so that NaN also lands here. `slope` is left untouched by this and the
    // other early returns.
    if (!(percent > 0.0)) return pts.front();
    if (percent >= 1.0) return pts.back();
    const auto fractions = pointPercentArray(path);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const double lo = fractions[i];
        const double hi = fractions[i + 1];
        // Requiring hi > lo skips coincident points and keeps the division below from being by
        // zero. A fraction exactly on a joint belongs to the earlier segment.
        if (hi > lo && percent >= lo && percent <= hi) {
            // For fractions 0, 0.5, 1 and percent 0.75, t is 0.5, halfway along the second
            // segment.
            const double t = (percent - lo) / (hi - lo);
            const Point& a = pts[i];
            const Point& b = pts[i + 1];
            if (slope) *slope = Point(b.x - a.x, b.y - a.y);
            return Point(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
        }
    }
    // Reached, for instance, when all points coincide and every fraction is 0.
    return pts.back();
}

Array TVXBezierPathExtension::bezierElements(const BezierPath& path) {
    Array out;
    for (const PathElement& e : path.elements()) {
        Array record{static_cast<unsigned>(e.type)};
        for (const Point& p : e.points) record.push_back(pointRecord(p));
        out.push_back(Value(std::move(record)));
    }
    return out;
}

std::shared_ptr<BezierPath> TVXBezierPathExtension::pathWithElements(const Array& elements) {
    auto path = BezierPath::bezierPath();
    for (const Value& v : elements) {
        const Array* record = v.ifArray();
        if (!record || record->empty()) continue;
        const auto number = (*record)[0].toUnsigned();
        // The range test must precede the cast, so that the switch below sees only known element
        // types.
        if (!number || *number > static_cast<unsigned>(PathElementType::CloseSubpath)) continue;
        const auto type = static_cast<PathElementType>(*number);
        // Together with the count test after the loop, this guarantees the points the switch
        // indexes: a cubic needs four entries, giving p[0] to p[2].
        if (record->size() != 1 + platform::pathElementPointCount(type)) continue;
        std::vector<Point> p;
        for (std::size_t i = 1; i < record->size(); ++i) {
            auto point = pointFromRecord((*record)[i]);
            // Stopping early leaves `p` short, which makes the later count test drop the whole
            // record.
            if (!point) break;
            p.push_back(*point);
        }
        if (p.size() != record->size() - 1) continue;
        switch (type) {
            case PathElementType::MoveToPoint: path->moveToPoint(p[0]); break;
            case PathElementType::AddLineToPoint: path->addLineToPoint(p[0]); break;
            // Records list control points first and the end last, while the path's curve methods
            // take the end first.
            case PathElementType::AddQuadCurveToPoint: path->addQuadCurveToPoint(p[1], p[0]); break;
            case PathElementType::AddCurveToPoint: path->addCurveToPoint(p[2], p[0], p[1]); break;
            case PathElementType::CloseSubpath: path->closePath(); break;
        }
    }
    return path;
}

std::shared_ptr<platform::Image> TVXBezierPathExtension::strokeImageWithColor(const BezierPath& path,
                                                                              const platform::Color& color) {
    const platform::Rect bounds = path.bounds();
    const double lineWidth = path.lineWidth();
    // A stroke reaches half its width beyond the path, so the margin is one full line width per
    // side. Bounds of 100 by 40 at (10,20) with width 2 give a 104 by 44 image and a shift of
    // (-8,-18).
    platform::ImageContext bitmap(platform::Size(bounds.width() + 2 * lineWidth, bounds.height() + 2 * lineWidth),
                                  false, platform::Screen::mainScreenScale());
    bitmap.context().translateBy(lineWidth - bounds.minX(), lineWidth - bounds.minY());
    bitmap.context().strokePath(path, color);
    return bitmap.makeImage();
}

}  // namespace trovix
