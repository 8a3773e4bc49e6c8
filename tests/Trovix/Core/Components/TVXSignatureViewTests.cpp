#include "Trovix/Core/Components/TVXSignatureView.h"
#include "Trovix/Core/Components/TVXViewExtension.h"

#include "Platform/Graphics/ImageContext.h"
#include "Platform/Graphics/Screen.h"
#include "support/ScopedScreenScale.h"
#include "Platform/Graphics/ShapeLayer.h"

#include <gtest/gtest.h>

using namespace platform;
using trovix::TVXSignature;
using trovix::TVXSignatureView;
using trovix::TVXViewExtension;
using S = GestureRecognizerState;

namespace {
const Pixel kClear{0, 0, 0, 0};
const Pixel kDarkGray{85, 85, 85, 255};
const Pixel kLightGray{170, 170, 170, 255};
const Pixel kRed{255, 0, 0, 255};

PanGestureRecognizer& panOf(TVXSignatureView& view) { return *view.gestureRecognizers().at(0); }

// Began, changed, ended at the given points, as a finger draws them.
void stroke(TVXSignatureView& view, Point a, Point b, Point c) {
    ASSERT_TRUE(panOf(view).handleTouchEvent(S::Began, a));
    ASSERT_TRUE(panOf(view).handleTouchEvent(S::Changed, b));
    ASSERT_TRUE(panOf(view).handleTouchEvent(S::Ended, c));
}

std::shared_ptr<Image> solid(Size size, const Color& color) {
    ImageContext bitmap(size, false, 1);
    bitmap.context().fillRect(Rect(Point(), size), color);
    return bitmap.makeImage();
}
}  // namespace

// A new view has no signature, the default colours, a 2.0 light grey border and a one-finger pan.
TEST(TVXSignatureView, Create_InCodeOrFromLoader_DefaultSetUp) {
    TVXSignatureView fromCode(Rect(0, 0, 100, 50));
    TVXSignatureView fromLoader;
    fromLoader.awakeFromNib();
    for (TVXSignatureView* view : {&fromCode, &fromLoader}) {
        EXPECT_FALSE(view->hasSignature());
        EXPECT_EQ(view->strokeColor(), Color::darkGrayColor());
        EXPECT_EQ(view->strokeColor(), Color::colorWithWhite(1.0 / 3.0, 1.0));
        EXPECT_EQ(view->borderColor(), Color::lightGrayColor());
        EXPECT_EQ(view->layer()->borderColor(), Color::colorWithWhite(2.0 / 3.0, 1.0));
        EXPECT_EQ(view->layer()->borderWidth(), 2.0);
        EXPECT_EQ(view->signature()->signaturePath()->lineWidth(), 4.0);
        EXPECT_TRUE(view->signature()->signaturePointsArray().empty());
        ASSERT_EQ(view->gestureRecognizers().size(), 1u);  // set-up twice adds no second one
        EXPECT_EQ(panOf(*view).minimumNumberOfTouches(), 1u);
        EXPECT_EQ(panOf(*view).maximumNumberOfTouches(), 1u);
    }
    fromCode.setStrokeColor(Color::blackColor());
    EXPECT_EQ(fromCode.strokeColor(), Color::blackColor());
    fromCode.setStrokeColor(std::nullopt);
    EXPECT_EQ(fromCode.strokeColor(), Color::darkGrayColor());
    fromCode.setBorderColor(Color::blackColor());
    EXPECT_EQ(fromCode.layer()->borderColor(), Color::blackColor());
}

// Began (0,0), changed (10,0), ended (20,0): three steps and two midpoint curves.
TEST(TVXSignatureView, Pan_ThreeEventStroke_StepsAndSmoothedPath) {
    TVXSignatureView view(Rect(0, 0, 100, 50));
    view.displayIfNeeded();
    stroke(view, {0, 0}, {10, 0}, {20, 0});

    const auto& steps = view.signature()->signaturePointsArray();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0]->start(), Point(0, 0));
    EXPECT_FALSE(steps[0]->move() || steps[0]->end());
    EXPECT_EQ(steps[1]->move(), Point(10, 0));
    EXPECT_FALSE(steps[1]->start() || steps[1]->end());
    EXPECT_EQ(steps[2]->end(), Point(20, 0));
    EXPECT_FALSE(steps[2]->start() || steps[2]->move());

    const std::vector<PathElement> expected{
        {PathElementType::MoveToPoint, {{0, 0}}},
        {PathElementType::AddQuadCurveToPoint, {{0, 0}, {5, 0}}},
        {PathElementType::AddQuadCurveToPoint, {{10, 0}, {15, 0}}},
    };
    EXPECT_EQ(view.signature()->signaturePath()->elements(), expected);
    EXPECT_TRUE(view.hasSignature());
    EXPECT_EQ(view.previousPoint(), Point(20, 0));
    EXPECT_TRUE(view.needsDisplay());
}

// A cancelled event appends a step with no point and leaves the path alone.
TEST(TVXSignatureView, Pan_Cancelled_EmptyStepPathUnchanged) {
    TVXSignatureView view(Rect(0, 0, 100, 50));
    ASSERT_TRUE(panOf(view).handleTouchEvent(S::Began, {4, 4}));
    ASSERT_TRUE(panOf(view).handleTouchEvent(S::Cancelled, {8, 8}));
    const auto& steps = view.signature()->signaturePointsArray();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FALSE(steps[1]->start() || steps[1]->move() || steps[1]->end());
    EXPECT_EQ(view.signature()->signaturePath()->elements().size(), 1u);
    // A second finger records nothing at all.
    EXPECT_FALSE(panOf(view).handleTouchEvent(S::Began, {1, 1}, 2));
    EXPECT_EQ(steps.size(), 2u);
}

// Erase leaves no steps, no signature and an empty path of line width 4.0.
TEST(TVXSignatureView, Erase_AfterStroke_EmptySignature) {
    TVXSignatureView view(Rect(0, 0, 100, 50));
    stroke(view, {0, 0}, {10, 0}, {20, 0});
    view.displayIfNeeded();
    view.erase();
    EXPECT_FALSE(view.hasSignature());
    EXPECT_TRUE(view.signature()->signaturePointsArray().empty());
    EXPECT_TRUE(view.signature()->signaturePath()->isEmpty());
    EXPECT_EQ(view.signature()->signaturePath()->lineWidth(), 4.0);
    EXPECT_TRUE(view.needsDisplay());
}

// The snapshot shows the stroke in dark grey inside the light grey border, clear elsewhere.
TEST(TVXSignatureView, SignatureAsImage_AfterStroke_StrokeAndBorderPixels) {
    const testsupport::ScopedScreenScale scale(2.0);
    TVXSignatureView view(Rect(30, 30, 40, 20));
    stroke(view, {5, 10}, {20, 10}, {35, 10});  // drawn from (5,10) to (27.5,10)
    auto image = view.signatureAsImage();
    ASSERT_EQ(image->size(), Size(40, 20));
    ASSERT_EQ(image->pixelWidth(), 80);
    EXPECT_EQ(image->pixelAt(30, 20), kDarkGray);   // (15, 10)
    EXPECT_EQ(image->pixelAt(12, 19), kDarkGray);   // (6, 9.5)
    EXPECT_EQ(image->pixelAt(30, 10), kClear);      // (15, 5)
    EXPECT_EQ(image->pixelAt(60, 20), kClear);      // (30, 10): past the last midpoint
    EXPECT_EQ(image->pixelAt(0, 0), kLightGray);
    EXPECT_EQ(image->pixelAt(79, 39), kLightGray);
    EXPECT_EQ(image->pixelAt(4, 20), kClear);       // just inside the border
}

// After drawImage one drawing shows the image; the drawing after it strokes the path again.
TEST(TVXSignatureView, DrawImage_TwoDrawings_ImageThenPath) {
    TVXSignatureView view(Rect(0, 0, 40, 20));
    stroke(view, {5, 10}, {20, 10}, {35, 10});
    view.drawImage(solid(Size(4, 2), Color::colorWithRGBA(1, 0, 0, 1)));
    EXPECT_TRUE(view.hasSignature());
    EXPECT_TRUE(view.isDrawingImage());

    ImageContext first(Size(40, 20), false, 1);
    view.drawRect(first.context(), view.bounds());
    EXPECT_FALSE(view.isDrawingImage());
    EXPECT_EQ(first.makeImage()->pixelAt(20, 3), kRed);
    EXPECT_EQ(first.makeImage()->pixelAt(15, 10), kRed);

    ImageContext second(Size(40, 20), false, 1);
    view.drawRect(second.context(), view.bounds());
    EXPECT_EQ(second.makeImage()->pixelAt(20, 3), kClear);
    EXPECT_EQ(second.makeImage()->pixelAt(15, 10), kDarkGray);
}

// The image stays on screen until the view is redrawn; the next touch brings the path back.
TEST(TVXSignatureView, DrawImage_SnapshotsThenTouch_ImageKeptUntilRedraw) {
    TVXSignatureView view(Rect(0, 0, 40, 20));
    ASSERT_TRUE(panOf(view).handleTouchEvent(S::Began, {5, 10}));
    ASSERT_TRUE(panOf(view).handleTouchEvent(S::Changed, {35, 10}));
    view.drawImage(solid(Size(40, 20), Color::colorWithRGBA(1, 0, 0, 1)));
    EXPECT_EQ(view.signatureAsImage()->pixelAt(20, 5), kRed);
    EXPECT_EQ(view.signatureAsImage()->pixelAt(20, 5), kRed);
    ASSERT_TRUE(panOf(view).handleTouchEvent(S::Ended, {35, 10}));
    auto image = view.signatureAsImage();
    EXPECT_EQ(image->pixelAt(20, 5), kClear);
    EXPECT_EQ(image->pixelAt(15, 10), kDarkGray);
}

// drawSignature takes the signature over, adds an invisible shape layer and strokes the new path.
TEST(TVXSignatureView, DrawSignature_StoredSignature_ShownAndLayerKept) {
    auto stored = std::make_shared<TVXSignature>();
    stored->signaturePath()->moveToPoint({2, 10});
    stored->signaturePath()->addLineToPoint({38, 10});
    stored->signaturePath()->setLineWidth(4);
    TVXSignatureView view(Rect(0, 0, 40, 20));
    view.displayIfNeeded();
    view.drawSignature(stored);

    EXPECT_TRUE(view.hasSignature());
    EXPECT_EQ(view.signature(), stored);
    ASSERT_EQ(view.layer()->sublayers().size(), 1u);
    auto shape = std::dynamic_pointer_cast<ShapeLayer>(view.layer()->sublayers()[0]);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->path()->elements(), stored->signaturePath()->elements());
    EXPECT_EQ(shape->fillColor(), Color::clearColor());
    EXPECT_FALSE(shape->strokeColor().has_value());
    EXPECT_EQ(view.signatureAsImage()->pixelAt(20, 10), kDarkGray);

    view.erase();
    EXPECT_EQ(view.layer()->sublayers().size(), 1u);
    EXPECT_TRUE(stored->signaturePath()->isEmpty());  // erase clears the shown signature itself
    EXPECT_EQ(view.signatureAsImage()->pixelAt(20, 10), kClear);
}

// The identifier stays with the view; snapshots are not opaque.
TEST(TVXViewExtension, IdentifierAndSnapshot_PlainView_KeptAndTransparent) {
    View view(Rect(0, 0, 3, 3));
    EXPECT_FALSE(TVXViewExtension::identifier(view).has_value());
    TVXViewExtension::setIdentifier(view, "signature-pad");
    EXPECT_EQ(TVXViewExtension::identifier(view), "signature-pad");
    TVXViewExtension::setIdentifier(view, std::nullopt);
    EXPECT_FALSE(TVXViewExtension::identifier(view).has_value());
    auto image = TVXViewExtension::snapshot(view);
    EXPECT_EQ(image->size(), Size(3, 3));
    EXPECT_EQ(image->pixelAt(1, 1), kClear);
}
