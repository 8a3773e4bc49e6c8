#include "support/ScopedScreenScale.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageContext.h"
#include "Platform/Graphics/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

namespace {
const Pixel kClear{0, 0, 0, 0};
const Pixel kRed{255, 0, 0, 255};
}  // namespace

// The screen scale is 1.0 until set, and only positive numbers are taken.
TEST(Screen, MainScreenScale_DefaultAndBadValues_OneAndRefused) {
    EXPECT_EQ(Screen::mainScreenScale(), 1.0);
    EXPECT_THROW(Screen::setMainScreenScale(0), std::invalid_argument);
    EXPECT_THROW(Screen::setMainScreenScale(std::nan("")), std::invalid_argument);
    testsupport::ScopedScreenScale scale(3.0);
    EXPECT_EQ(Screen::mainScreenScale(), 3.0);
}

// A context of 0 scale takes the screen's; pixels are points times the scale.
TEST(ImageContext, Create_ScaleZero_UsesScreenScale) {
    testsupport::ScopedScreenScale scale(2.0);
    ImageContext bitmap(Size(10, 5), false, 0);
    auto image = bitmap.makeImage();
    EXPECT_EQ(image->pixelWidth(), 20);
    EXPECT_EQ(image->pixelHeight(), 10);
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->size(), Size(10, 5));
    EXPECT_EQ(image->pixelAt(19, 9), kClear);
}

// Sizes that are not a drawable number of pixels give an empty image, not a crash.
TEST(ImageContext, Create_BadSizes_EmptyImage) {
    const Size sizes[] = {Size(-1, 5), Size(5, 0), Size(std::numeric_limits<double>::infinity(), 1),
                          Size(std::nan(""), 1), Size(1e9, 1)};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.width);
        ImageContext bitmap(s, false, 1);
        bitmap.context().fillRect(Rect(0, 0, 5, 5), Color::blackColor());
        auto image = bitmap.makeImage();
        EXPECT_EQ(image->pixelWidth(), 0);
        EXPECT_TRUE(image->pngData().empty());
        EXPECT_TRUE(image->rgbaPixels().empty());
    }
}

// A stroked path colours the pixels under the line and nothing beside it.
TEST(GraphicsContext, StrokePath_HorizontalLine_PixelsUnderLineOnly) {
    ImageContext bitmap(Size(20, 10), false, 2);
    BezierPath path;
    path.moveToPoint({2, 5});
    path.addLineToPoint({18, 5});
    path.setLineWidth(2);
    bitmap.context().strokePath(path, Color::colorWithRGBA(1, 0, 0, 1));
    auto image = bitmap.makeImage();
    // The line covers points x 2..18, y 4..6, so pixels 4..35 and 8..11.
    EXPECT_EQ(image->pixelAt(4, 8), kRed);
    EXPECT_EQ(image->pixelAt(35, 11), kRed);
    EXPECT_EQ(image->pixelAt(20, 7), kClear);
    EXPECT_EQ(image->pixelAt(20, 12), kClear);
    EXPECT_EQ(image->pixelAt(3, 10), kClear);
    EXPECT_EQ(image->pixelAt(36, 10), kClear);
}

// Quadratic curves are drawn through their control point's pull, not as lines.
TEST(GraphicsContext, StrokePath_QuadCurve_BendsTowardControl) {
    ImageContext bitmap(Size(40, 40), false, 1);
    BezierPath path;
    path.moveToPoint({0, 30});
    path.addQuadCurveToPoint({40, 30}, {20, -10});
    path.setLineWidth(2);
    bitmap.context().strokePath(path, Color::blackColor());
    auto image = bitmap.makeImage();
    // The curve's middle is at (20, 10): halfway from the chord to the control.
    EXPECT_EQ(image->pixelAt(20, 10).alpha, 255);
    EXPECT_EQ(image->pixelAt(20, 30).alpha, 0);
}

// Images are drawn scaled into the rectangle; fills follow the colour given.
TEST(GraphicsContext, DrawImage_IntoRect_Scaled) {
    ImageContext small(Size(2, 2), false, 1);
    small.context().fillRect(Rect(0, 0, 2, 2), Color::colorWithRGBA(1, 0, 0, 1));
    auto red = small.makeImage();
    ImageContext bitmap(Size(10, 10), true, 1);
    bitmap.context().fillRect(Rect(0, 0, 10, 10), Color::whiteColor());
    bitmap.context().drawImage(*red, Rect(2, 2, 6, 6));
    auto image = bitmap.makeImage();
    EXPECT_EQ(image->pixelAt(5, 5), kRed);
    EXPECT_EQ(image->pixelAt(2, 7), kRed);
    EXPECT_EQ(image->pixelAt(1, 5), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(image->pixelAt(8, 5), (Pixel{255, 255, 255, 255}));
}

// An opaque context gives opaque pixels even where nothing was drawn.
TEST(ImageContext, Opaque_Untouched_BlackOpaque) {
    ImageContext bitmap(Size(3, 3), true, 1);
    EXPECT_EQ(bitmap.makeImage()->pixelAt(1, 1), (Pixel{0, 0, 0, 255}));
}

// PNG bytes and RGBA pixels read back to the same image, also half-transparent.
TEST(Image, RoundTrip_PngAndRgba_SamePixels) {
    const Bytes rgba{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255};
    auto image = Image::imageWithRGBAPixels(2, 2, rgba, 2.0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), Size(1, 1));
    EXPECT_EQ(image->pixelAt(1, 1), (Pixel{10, 20, 30, 255}));
    // A fully clear pixel has no colour left to keep.
    EXPECT_EQ(image->pixelAt(0, 1), kClear);
    const Bytes png = image->pngData();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
    auto back = Image::imageWithPNGData(png, 2.0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rgbaPixels(), image->rgbaPixels());
    EXPECT_EQ(back->scale(), 2.0);
}

// Bad input gives no image or a named error, never a read outside the data.
TEST(Image, Create_BadInput_NullOrThrows) {
    EXPECT_EQ(Image::imageWithPNGData(Bytes{}), nullptr);
    EXPECT_EQ(Image::imageWithPNGData(Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}), nullptr);
    EXPECT_EQ(Image::imageWithRGBAPixels(2, 2, Bytes(15)), nullptr);
    EXPECT_THROW(Image::imageWithRGBAPixels(-1, 2, Bytes{}), std::invalid_argument);
    EXPECT_THROW(Image::imageWithPNGData(Bytes{1}, 0.0), std::invalid_argument);
    auto image = Image::imageWithRGBAPixels(1, 1, Bytes{1, 2, 3, 255});
    ASSERT_NE(image, nullptr);
    EXPECT_THROW(image->pixelAt(1, 0), std::out_of_range);
    EXPECT_THROW(image->pixelAt(0, -1), std::out_of_range);
}
