// The image commands: run-length rows and 8-row bands for RevazoZudav
// printers, 576-dot rows (black-and-white and ordered-dither) for the Pro.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_PrinterUtility.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "Platform/Graphics/ImageContext.h"

#include <cmath>
#include <functional>

namespace trovix {

using platform::Dictionary;
using platform::Value;

namespace {

// A full line is 576 dots, or 72 bytes of eight dots, so a row's byte count always fits the single
// count byte that proImageCommand writes.
constexpr int kProLineDots = 576;
// A pixel with an alpha under 50 counts as white whatever its colour, so transparent parts of a
// picture leave no dots in the builders that test it.
constexpr int kMinimumAlpha = 50;

// Straight RGBA pixels of an image at scale 1, read in place.
class PixelGrid {
public:
    // The grid keeps the pixel bytes in its own member, so pointers from at() stay valid only as
    // long as the grid lives.
    explicit PixelGrid(const platform::Image& image)
        : width_(image.pixelWidth()), height_(image.pixelHeight()), rgba_(image.rgbaPixels()) {}
    int width() const { return width_; }
    int height() const { return height_; }
    // Rows follow each other without gaps, four bytes a pixel: in a 10-pixel-wide image, x 3 and y
    // 2 start at byte (2 * 10 + 3) * 4 = 92. Nothing is range-checked, so callers must keep x
    // below width() and y below height().
    const std::uint8_t* at(int x, int y) const {
        return rgba_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    }

private:
    int width_;
    int height_;
    platform::Bytes rgba_;
};

// The mean is a whole-number division and the comparison is strict: with threshold 150 a colour
// sum of 449 gives 149 and is black, while 450 gives 150 and is white.
bool isBlackByMean(const PixelGrid& grid, int x, int y, int threshold) {
    const std::uint8_t* p = grid.at(x, y);
    return p[3] >= kMinimumAlpha && (p[0] + p[1] + p[2]) / 3 < threshold;
}

}  // namespace

std::shared_ptr<platform::Image> printerImageAtScaleOne(const Value& image) {
    auto source = image.objectAs<platform::Image>();
    if (!source || source->scale() == 1.0) return source;
    // Another scale prints at its point size: redraw it at one pixel a point.
    const platform::Size points = source->size();
    // The canvas takes whole pixels only, so an image 100.5 points wide gets 100 columns. It is
    // still drawn at its full point size, which avoids squeezing it, and the fraction falls
    // outside the canvas.
    platform::ImageContext context(platform::Size(std::floor(points.width), std::floor(points.height)), false, 1.0);
    context.context().drawImage(*source, platform::Rect(0, 0, points.width, points.height));
    return context.makeImage();
}

namespace {

// Shared front of the RevazoZudav image builders: the image, or the text
// to return in place of command data.
std::shared_ptr<platform::Image> revazoZudavImage(const EmvDevice3_PrinterUtility& utility, const Value& image,
                                                  std::string& earlyResult) {
    // A null result has two meanings for the caller. Without an image the error callback fires and
    // earlyResult stays empty; for a too wide image earlyResult gets the fixed text and no
    // callback fires. The width is tested after rescaling, so 600 pixels at scale 2 count as 300
    // and pass.
    auto scaled = printerImageAtScaleOne(image);
    if (!scaled) {
        utility.TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "image is not UIImage");
        return nullptr;
    }
    if (scaled->pixelWidth() > EmvDevice3_PrinterUtility::kMaxImageWidth) {
        earlyResult = EmvDevice3_PrinterUtility::kImageTooWideText;
        return nullptr;
    }
    return scaled;
}

// A run length travels as one byte, so a longer run is split by empty runs of the other colour,
// which keep the alternation intact. A run of 600 becomes FF 00 FF 00 5A, that is 255, 0, 255, 0
// and 90.
void appendRun(std::string& out, int length) {
    while (length > 255) {
        out += "FF00";
        length -= 255;
    }
    out += printerHexByte(static_cast<unsigned>(length));
}

}  // namespace

std::string EmvDevice3_PrinterUtility::getBWImageCommand_RevazoZudav(const Value& image, int threshold) const {
    std::string result;
    const auto scaled = revazoZudavImage(*this, image, result);
    if (!scaled) return result;
    const PixelGrid grid(*scaled);
    for (int y = 0; y < grid.height(); ++y) {
        result += "1B2A43" + printerHexLength(static_cast<std::size_t>(grid.width()));
        // Colours are not written, only lengths that alternate from white. A row that opens black
        // therefore begins with an empty white run: three black then five white pixels give 00 03
        // 05.
        bool black = false;  // runs start white
        int run = 0;
        for (int x = 0; x < grid.width(); ++x) {
            if (isBlackByMean(grid, x, y, threshold) == black) {
                ++run;
                continue;
            }
            appendRun(result, run);
            black = !black;
            run = 1;
        }
        // The loop writes a run only when the colour changes, so the last one is still open here.
        // Without this step the lengths would not add up to the width sent in the row header.
        if (grid.width() > 0) appendRun(result, run);
        result += "0A";
    }
    return result;
}

std::string EmvDevice3_PrinterUtility::getImageCommand_WithoutCompression_RevazoZudav(const Value& image,
                                                                                     int threshold) const {
    std::string result;
    const auto scaled = revazoZudavImage(*this, image, result);
    if (!scaled) return result;
    const PixelGrid grid(*scaled);
    // A height that is no multiple of eight still gets a full last band: 20 rows make three bands,
    // the last with four rows of padding.
    for (int top = 0; top < grid.height(); top += 8) {
        result += "1B2A00" + printerHexLength(static_cast<std::size_t>(grid.width()));
        for (int x = 0; x < grid.width(); ++x) {
            unsigned column = 0;
            for (int row = 0; row < 8; ++row) {
                const int y = top + row;
                // The height test must come first, since it keeps isBlackByMean from reading below
                // the image; the rows it skips print white.
                const bool black = y < grid.height() && isBlackByMean(grid, x, y, threshold);
                // The top row ends up in the highest bit: black in the first and last row of a
                // band gives 10000001, or 81.
                column = (column << 1) | (black ? 1u : 0u);
            }
            result += printerHexByte(column);
        }
        result += "0A";
    }
    return result;
}

namespace {

using DotTest = std::function<bool(const PixelGrid&, int x, int y)>;

std::string proImageCommand(const EmvDevice3_PrinterUtility& utility, const Dictionary& imageDict,
                            const DotTest& isDot) {
    const Value* imageValue = imageDict.get("image");
    const auto scaled = imageValue ? printerImageAtScaleOne(*imageValue) : nullptr;
    if (!scaled) {
        utility.TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "image is not UIImage");
        return {};
    }
    const PixelGrid grid(*scaled);
    if (grid.width() > kProLineDots) {
        utility.TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                        "Invalid image width - maximum is 576 dots");
        return {};
    }
    long long margin = 0;
    // A missing alignType counts as 0, the left edge. A 400-dot image gets (576 - 400) / 2 = 88
    // dots for type 1 and 176 for type 2; other types take the margin from "padding", in dots.
    switch (imageDict.signedInteger("alignType").valueOr(0)) {
        case 0: margin = 0; break;
        case 1: margin = (kProLineDots - grid.width()) / 2; break;
        case 2: margin = kProLineDots - grid.width(); break;
        default: margin = imageDict.signedInteger("padding").valueOr(0); break;
    }
    // The image stays on the line: a padding that would push it off is cut
    // back to the room left.
    if (margin < 0) margin = 0;
    if (margin > kProLineDots - grid.width()) margin = kProLineDots - grid.width();
    // The margin is sent as zero bytes, so it must be a multiple of eight dots; a padding of 20
    // becomes 16. Rounding down cannot push the image past the end of the line.
    margin -= margin % 8;
    const int marginBytes = static_cast<int>(margin / 8);
    const int widthBytes = grid.width() / 8;
    std::string out;
    for (int y = 0; y < grid.height(); ++y) {
        // The count covers margin and image bytes together: 400 dots centred give 11 + 50 = 61,
        // written as 3D.
        out += "16" + printerHexByte(static_cast<unsigned>(marginBytes + widthBytes));
        for (int i = 0; i < marginBytes; ++i) out += "00";
        for (int b = 0; b < widthBytes; ++b) {
            unsigned byte = 0;
            // The leftmost dot of each group of eight lands in the highest bit.
            for (int bit = 0; bit < 8; ++bit) byte = (byte << 1) | (isDot(grid, b * 8 + bit, y) ? 1u : 0u);
            out += printerHexByte(byte);
        }
        out += "1501";
    }
    return out;
}

}  // namespace

// The cells hold thresholds from 0 to 63, spread so that neighbours differ widely, which makes an
// even grey print as scattered dots instead of a solid patch.
const std::array<std::array<int, 8>, 8>& EmvDevice3_PrinterUtility::bayerMatrix() {
    static constexpr std::array<std::array<int, 8>, 8> kBayer = {{
        {0, 32, 8, 40, 2, 34, 10, 42},
        {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},
        {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},
        {63, 31, 55, 23, 61, 29, 53, 21},
    }};
    return kBayer;
}

std::string EmvDevice3_PrinterUtility::getBWImageCommand_SPPro(const Dictionary& imageDict) const {
    return proImageCommand(*this, imageDict, [](const PixelGrid& grid, int x, int y) {
        const std::uint8_t* p = grid.at(x, y);
        // A colour sum under 450 is the same test as a mean under 150, so this builder works at
        // the fixed value of kDefaultImageThreshold.
        return p[3] >= kMinimumAlpha && p[0] + p[1] + p[2] < 450;
    });
}

std::string EmvDevice3_PrinterUtility::getColorImageCommand_SPPro(const Dictionary& imageDict) const {
    return proImageCommand(*this, imageDict, [](const PixelGrid& grid, int x, int y) {
        const std::uint8_t* p = grid.at(x, y);
        const double gray = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
        // Dividing by four brings the 0 to 255 grey onto the matrix scale. A grey of 130 gives
        // 32.5, so the 31 cells from 33 to 63 print out of each 64; white gives 63.75 and prints
        // nothing. The matrix repeats every eight pixels in both directions.
        return gray / 4 < bayerMatrix()[static_cast<std::size_t>(y % 8)][static_cast<std::size_t>(x % 8)];
    });
}

}  // namespace trovix
