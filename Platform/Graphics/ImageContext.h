// An offscreen bitmap to draw into: a size in points, a scale (pixels per
// point; 0 or less takes the main screen's scale) and whether it is opaque.
// A transparent context starts fully clear, an opaque one opaque black. Draw
// through context(), then take the result with makeImage().
//
// Owned by its creator, used by one thread at a time. A size that is not a
// finite number of pixels from 0 to 32767 gives a context of no pixels,
// where drawing does nothing.
#pragma once

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/Image.h"

#include <memory>

struct _cairo_surface;

namespace platform {

class ImageContext {
public:
    ImageContext(Size size, bool opaque, double scale);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    GraphicsContext& context() { return *context_; }
    double scale() const { return scale_; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    // A copy of the bitmap as it is now, at the context's scale.
    std::shared_ptr<Image> makeImage() const;

private:
    double scale_;
    bool opaque_;
    int width_ = 0;
    int height_ = 0;
    _cairo_surface* surface_ = nullptr;
    std::unique_ptr<GraphicsContext> context_;
};

}  // namespace platform
