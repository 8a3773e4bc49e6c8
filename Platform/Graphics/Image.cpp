/*
 * Converts images between PNG data, plain RGBA bytes and the stored form: tightly packed 32-bit
 * words with alpha in the top byte and colours premultiplied by it, as cairo's ARGB32 expects.
 * Both factories check the scale, build such a buffer and hand it to fromARGB32. The readers go
 * the other way, dividing the alpha out again for RGBA bytes and single pixels, while PNG output
 * lets cairo encode the buffer directly. Bad arguments throw, whereas data that cannot be decoded
 * or has the wrong length gives null.
 */
#include "Platform/Graphics/Image.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {

void checkScale(double scale) {
    // The negated comparison catches NaN too; infinity passes it and needs the second test.
    if (!(scale > 0.0) || !std::isfinite(scale)) throw std::invalid_argument("image scale must be a positive number");
}

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble and
// keeps the machine's byte order, the one cairo uses for its pixel words.
std::uint32_t readWord(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

void writeWord(std::uint8_t* p, std::uint32_t w) { std::memcpy(p, &w, 4); }

std::uint8_t unpremultiply(std::uint32_t component, std::uint32_t alpha) {
    if (alpha == 0) return 0;
    // Adding half of alpha rounds to nearest: component 64 at alpha 128 gives 16384 / 128 = 128.
    // The cap matters when a component exceeds its alpha, where the quotient would pass 255 and
    // wrap in the narrowing cast.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (component * 255 + alpha / 2) / alpha));
}

std::uint8_t premultiply(std::uint32_t component, std::uint32_t alpha) {
    // Loses precision at low alpha: 200 at alpha 128 is stored as 100, which unpremultiply turns
    // into 199.
    return static_cast<std::uint8_t>((component * alpha + 127) / 255);
}

Pixel pixelFromWord(std::uint32_t w) {
    std::uint32_t a = w >> 24;
    return Pixel{unpremultiply((w >> 16) & 0xFF, a), unpremultiply((w >> 8) & 0xFF, a), unpremultiply(w & 0xFF, a),
                 static_cast<std::uint8_t>(a)};
}

struct PngReader {
    const Bytes* bytes;
    std::size_t offset;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    // The offset never passes the size, so the subtraction cannot wrap. A request for more than is
    // left fails as a whole, and truncated data ends as a decoding error.
    if (r->bytes->size() - r->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->offset, length);
    r->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writePng(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Bytes*>(closure);
    // Cairo delivers the PNG in several pieces, so each is appended.
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::shared_ptr<Image> Image::imageWithPNGData(const Bytes& png, double scale) {
    checkScale(scale);
    if (png.empty()) return nullptr;
    PngReader reader{&png, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
    std::shared_ptr<Image> image;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // Cairo requires a flush before its pixel memory is read directly.
        cairo_surface_flush(s);
        const int w = cairo_image_surface_get_width(s);
        const int h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const bool opaque = cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32;
        const unsigned char* src = cairo_image_surface_get_data(s);
        if (src && (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32 ||
                    cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24)) {
            // The copy drops any row padding: the source is stepped by cairo's stride, the target
            // by width * 4, which is the stride that pngData and drawImage assume.
            std::vector<std::uint8_t> data(static_cast<std::size_t>(w) * h * 4);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    std::uint32_t word = readWord(src + static_cast<std::size_t>(y) * stride + x * 4);
                    if (opaque) word |= 0xFF000000u;  // the top byte of RGB24 is undefined
                    writeWord(data.data() + (static_cast<std::size_t>(y) * w + x) * 4, word);
                }
            }
            image = fromARGB32(w, h, scale, std::move(data));
        }
    }
    cairo_surface_destroy(s);
    return image;
}

std::shared_ptr<Image> Image::imageWithRGBAPixels(int width, int height, const Bytes& rgba, double scale) {
    checkScale(scale);
    if (width < 0 || height < 0) throw std::invalid_argument("image size must not be negative");
    // Widened before multiplying, so that the product is not computed in int. A 2 by 1 image gives
    // 2 and needs exactly 8 bytes.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (rgba.size() != count * 4) return nullptr;
    std::vector<std::uint8_t> data(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = rgba.data() + i * 4;
        const std::uint32_t a = p[3];
        // Input bytes run red, green, blue, alpha; shifting builds the word by value, independent
        // of the machine's byte order.
        writeWord(data.data() + i * 4, (a << 24) | (std::uint32_t(premultiply(p[0], a)) << 16) |
                                           (std::uint32_t(premultiply(p[1], a)) << 8) | premultiply(p[2], a));
    }
    return fromARGB32(width, height, scale, std::move(data));
}

Bytes Image::pngData() const {
    Bytes out;
    if (width_ == 0 || height_ == 0) return out;
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<unsigned char*>(argb32_.data()),
                                                             CAIRO_FORMAT_ARGB32, width_, height_, width_ * 4);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_write_to_png_stream(s, writePng, &out) != CAIRO_STATUS_SUCCESS) {
        // A failed write may already have appended some pieces; callers get an empty result, not a
        // partial PNG.
        out.clear();
    }
    cairo_surface_destroy(s);
    return out;
}

// For translucent pixels the result can differ slightly from the bytes given to
// imageWithRGBAPixels, and a fully transparent pixel comes back with zero colours, because
// premultiplying discarded them.
Bytes Image::rgbaPixels() const {
    const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    Bytes out(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        Pixel p = pixelFromWord(readWord(argb32_.data() + i * 4));
        out[i * 4] = p.red;
        out[i * 4 + 1] = p.green;
        out[i * 4 + 2] = p.blue;
        out[i * 4 + 3] = p.alpha;
    }
    return out;
}

Pixel Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("pixel outside the image");
    // Rows are stored one after another: in an image 4 wide, pixel (1, 2) starts at byte (2 * 4 +
    // 1) * 4 = 36.
    return pixelFromWord(readWord(argb32_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4));
}

}  // namespace platform
