// A drawing context of the graphics layer: fills and strokes paths and
// rectangles and draws images onto the bitmap of the ImageContext that owns
// it. Coordinates are points with the origin at the top-left corner; the
// owner maps them to pixels by its scale.
//
// Owned by its ImageContext and valid while that lives; not locked: one
// thread at a time (views draw on the main thread).
#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

struct _cairo;

namespace platform {

class Image;

class GraphicsContext {
public:
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // Saves and restores the transform and the clip; calls nest.
    void saveState();
    void restoreState();
    void translateBy(double dx, double dy);
    void scaleBy(double sx, double sy);
    void clipToRect(const Rect& rect);

    void fillRect(const Rect& rect, const Color& color);
    // A stroke of the given width centred on the rectangle's edges.
    void strokeRect(const Rect& rect, const Color& color, double lineWidth);
    // Fills the path's subpaths (nonzero winding), each closed implicitly.
    void fillPath(const BezierPath& path, const Color& color);
    // Strokes the path with its own line width, butt caps and miter joins.
    void strokePath(const BezierPath& path, const Color& color);
    // Draws the whole image scaled into the rectangle.
    void drawImage(const Image& image, const Rect& rect);

private:
    friend class ImageContext;
    explicit GraphicsContext(_cairo* cr) : cr_(cr) {}
    void addPath(const BezierPath& path);
    void setColor(const Color& color);

    _cairo* cr_;
};

}  // namespace platform
