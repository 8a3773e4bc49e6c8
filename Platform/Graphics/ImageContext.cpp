/*
 * Sets up a cairo image surface sized in whole pixels and scales its drawing context, so callers
 * draw in points. The constructor settles scale and size before the surface exists, and drawing
 * then goes through the wrapped context. Taking an image copies the surface's pixels, so later
 * drawing leaves earlier images unchanged.
 */
#include "Platform/Graphics/ImageContext.h"

#include "Platform/Graphics/Screen.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace platform {

namespace {
// Largest side the renderer accepts.
constexpr double kMaxPixels = 32767;

int pixelsFor(double points, double scale) {
    // Rounds partial pixels up, 10.2 points at scale 2 giving 21, while the small subtraction
    // keeps a product of 21.0000000001 at 21 instead of 22.
    const double px = std::ceil(points * scale - 1e-9);
    if (!std::isfinite(px) || px < 0 || px > kMaxPixels) return 0;
    return static_cast<int>(px);
}
}  // namespace

ImageContext::ImageContext(Size size, bool opaque, double scale)
    : scale_(scale > 0.0 && std::isfinite(scale) ? scale : Screen::mainScreenScale()), opaque_(opaque) {
    width_ = pixelsFor(size.width, scale_);
    height_ = pixelsFor(size.height, scale_);
    // One unusable side empties both, so 0 by 50 becomes 0 by 0.
    if (width_ == 0 || height_ == 0) width_ = height_ = 0;
    // A 0 x 0 surface is valid: every drawing on it is clipped away.
    surface_ = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_t* cr = cairo_create(surface_);
    cairo_scale(cr, scale_, scale_);
    context_.reset(new GraphicsContext(cr));
}

ImageContext::~ImageContext() {
    cairo_destroy(context_->cr_);
    cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> ImageContext::makeImage() const {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(width_) * height_ * 4);
    if (!data.empty() && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS) {
        // Cairo requires a flush before its pixel memory is read directly.
        cairo_surface_flush(surface_);
        const unsigned char* src = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        for (int y = 0; y < height_; ++y) {
            std::uint8_t* row = data.data() + static_cast<std::size_t>(y) * width_ * 4;
            std::memcpy(row, src + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width_) * 4);
            if (opaque_) {
                // The top byte of an opaque pixel is undefined; make it 0xFF.
                for (int x = 0; x < width_; ++x) {
                    std::uint32_t w;
                    std::memcpy(&w, row + x * 4, 4);
                    // Working on the whole word reaches alpha in either byte order: 0x00112233
                    // becomes 0xFF112233.
                    w |= 0xFF000000u;
                    std::memcpy(row + x * 4, &w, 4);
                }
            }
        }
    }
    return Image::fromARGB32(width_, height_, scale_, std::move(data));
}

}  // namespace platform
