// A bitmap image of the graphics layer: width and height in pixels, a scale
// (pixels per point) and so a size in points, readable as PNG bytes or as
// RGBA pixels. Immutable once made; made by ImageContext, from PNG bytes or
// from RGBA pixels. Shared by whoever holds it; any thread may read it.
#pragma once

#include "Platform/Graphics/Geometry.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// One pixel, straight (not premultiplied) 8-bit components.
struct Pixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    bool operator==(const Pixel&) const = default;
};

class Image : public Object {
public:
    // The image that PNG bytes hold at the given scale; nullptr when the
    // bytes are not a readable PNG image. Throws std::invalid_argument for a
    // scale that is not a positive number.
    static std::shared_ptr<Image> imageWithPNGData(const Bytes& png, double scale = 1.0);
    // An image from rows of straight RGBA bytes, top row first (width * 4
    // bytes a row); nullptr when the byte count does not match the size.
    // Throws std::invalid_argument for negative sizes or a bad scale.
    static std::shared_ptr<Image> imageWithRGBAPixels(int width, int height, const Bytes& rgba, double scale = 1.0);

    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double scale() const { return scale_; }
    // Size in points: the pixel size divided by the scale.
    Size size() const { return Size(width_ / scale_, height_ / scale_); }

    // The image as PNG bytes (8-bit RGBA); empty for an image of no pixels.
    Bytes pngData() const;
    // Straight RGBA bytes, top row first, width * 4 bytes a row.
    Bytes rgbaPixels() const;
    // The pixel at column x, row y (pixels from the top-left corner). Throws
    // std::out_of_range outside the image.
    Pixel pixelAt(int x, int y) const;

private:
    friend class GraphicsContext;
    friend class ImageContext;

    // Premultiplied 32-bit ARGB words in host byte order, width * 4 bytes a
    // row: the layout the renderer draws from and into.
    static std::shared_ptr<Image> fromARGB32(int width, int height, double scale, std::vector<std::uint8_t> argb32) {
        return std::shared_ptr<Image>(new Image(width, height, scale, std::move(argb32)));
    }
    Image(int width, int height, double scale, std::vector<std::uint8_t> argb32)
        : width_(width), height_(height), scale_(scale), argb32_(std::move(argb32)) {}
    const std::vector<std::uint8_t>& argb32() const { return argb32_; }

private:
    int width_ = 0;
    int height_ = 0;
    double scale_ = 1.0;
    std::vector<std::uint8_t> argb32_;
};

}  // namespace platform
