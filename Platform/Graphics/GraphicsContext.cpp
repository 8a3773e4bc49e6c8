/*
 * Translates the layer's drawing calls into cairo calls on one borrowed cairo context. Fills and
 * strokes set the source colour, build a fresh cairo path, set the options they depend on and then
 * paint, which consumes the path. Since cairo keeps colour, line width and fill rule between
 * calls, no drawing method relies on what an earlier one left. The transform and the clip, by
 * contrast, do carry over, until restoreState brings back the saved ones.
 */
#include "Platform/Graphics/GraphicsContext.h"

#include "Platform/Graphics/Image.h"

#include <cairo.h>

namespace platform {

void GraphicsContext::saveState() { cairo_save(cr_); }

// Needs an earlier saveState to match: an unbalanced restore puts the cairo context into an error
// state, after which its drawing calls do nothing.
void GraphicsContext::restoreState() { cairo_restore(cr_); }

// Moves in the coordinates now in force, so order matters: after scaleBy(2, 2), a shift of 10
// moves by 20 in the coordinates from before the scale.
void GraphicsContext::translateBy(double dx, double dy) { cairo_translate(cr_, dx, dy); }

void GraphicsContext::scaleBy(double sx, double sy) {
    // A zero factor would make the transform singular and break the context.
    if (sx == 0.0 || sy == 0.0) return;
    cairo_scale(cr_, sx, sy);
}

void GraphicsContext::clipToRect(const Rect& rect) {
    cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
    // Intersects with the clip already set, so repeated calls can only narrow it; a wider clip
    // comes back through restoreState. The rectangle is consumed and does not leak into the next
    // path.
    cairo_clip(cr_);
}

void GraphicsContext::setColor(const Color& color) {
    cairo_set_source_rgba(cr_, color.red(), color.green(), color.blue(), color.alpha());
}

void GraphicsContext::fillRect(const Rect& rect, const Color& color) {
    setColor(color);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_fill(cr_);
}

void GraphicsContext::strokeRect(const Rect& rect, const Color& color, double lineWidth) {
    // Written as a negation so that a NaN width is refused along with zero and negative ones.
    if (!(lineWidth > 0.0)) return;
    setColor(color);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr_);
}

// Replaces cairo's current path with the given one and paints nothing; the caller fills or strokes
// it. Points are indexed without a check, so each element must carry the number its type calls
// for, as those built by BezierPath's add methods do.
void GraphicsContext::addPath(const BezierPath& path) {
    cairo_new_path(cr_);
    Point current;
    Point subpathStart;
    for (const PathElement& e : path.elements()) {
        switch (e.type) {
            case PathElementType::MoveToPoint:
                cairo_move_to(cr_, e.points[0].x, e.points[0].y);
                current = subpathStart = e.points[0];
                break;
            case PathElementType::AddLineToPoint:
                cairo_line_to(cr_, e.points[0].x, e.points[0].y);
                current = e.points[0];
                break;
            case PathElementType::AddQuadCurveToPoint: {
                // The renderer knows cubic curves only; a quadratic curve is the
                // cubic whose controls lie 2/3 of the way to its control point.
                const Point c = e.points[0];
                const Point end = e.points[1];
                // From (0,0) with control (3,3) and end (6,0), the cubic controls become (2,2) and
                // (4,2).
                cairo_curve_to(cr_, current.x + 2.0 / 3.0 * (c.x - current.x), current.y + 2.0 / 3.0 * (c.y - current.y),
                               end.x + 2.0 / 3.0 * (c.x - end.x), end.y + 2.0 / 3.0 * (c.y - end.y), end.x, end.y);
                current = end;
                break;
            }
            case PathElementType::AddCurveToPoint:
                cairo_curve_to(cr_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                current = e.points[2];
                break;
            case PathElementType::CloseSubpath:
                cairo_close_path(cr_);
                // Keeps the tracked point in step with cairo, which also returns to the subpath's
                // start on a close; a quadratic curve that follows would otherwise be converted
                // from the wrong start.
                current = subpathStart;
                break;
        }
    }
}

void GraphicsContext::fillPath(const BezierPath& path, const Color& color) {
    if (path.isEmpty()) return;
    setColor(color);
    addPath(path);
    // With this rule an inner subpath leaves a hole only when it runs in the opposite direction to
    // the outer one.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}

void GraphicsContext::strokePath(const BezierPath& path, const Color& color) {
    if (path.isEmpty() || !(path.lineWidth() > 0.0)) return;
    setColor(color);
    addPath(path);
    cairo_set_line_width(cr_, path.lineWidth());
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr_);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect) {
    // Zero pixel sizes would divide by zero in the scale below, and a zero rectangle side would
    // make the transform singular.
    if (image.pixelWidth() == 0 || image.pixelHeight() == 0 || rect.width() == 0.0 || rect.height() == 0.0) return;
    // The renderer only reads the pixels of a source surface.
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<unsigned char*>(image.argb32().data()),
                                                             CAIRO_FORMAT_ARGB32, image.pixelWidth(),
                                                             image.pixelHeight(), image.pixelWidth() * 4);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // The matching restore undoes the mapping and also puts back the previous source, so the
        // context does not go on referring to pixels that belong to the image.
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_translate(cr_, rect.minX(), rect.minY());
        // From here one unit is one image pixel: 200 pixels drawn into a width of 50 give a factor
        // of 0.25.
        cairo_scale(cr_, rect.width() / image.pixelWidth(), rect.height() / image.pixelHeight());
        // Must follow the translate and scale, because cairo fixes a source to the transform in
        // force when it is set.
        cairo_set_source_surface(cr_, s, 0, 0);
        // Pad rather than fade at the edges: the image covers the whole rectangle.
        cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr_, 0, 0, image.pixelWidth(), image.pixelHeight());
        cairo_fill(cr_);
        cairo_restore(cr_);
    }
    // Also right after a failed creation, since cairo then returns an error surface, not null.
    cairo_surface_destroy(s);
}

}  // namespace platform
