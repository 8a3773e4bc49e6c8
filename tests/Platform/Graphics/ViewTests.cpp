#include "support/ScopedScreenScale.h"
#include "Platform/Graphics/ImageContext.h"
#include "Platform/Graphics/Screen.h"
#include "Platform/Graphics/ShapeLayer.h"
#include "Platform/Graphics/View.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kGreen{0, 255, 0, 255};

// Fills its bounds red and counts its drawings.
class RedView : public View {
public:
    using View::View;
    void drawRect(GraphicsContext& context, const Rect& rect) override {
        ++drawings;
        context.fillRect(rect, Color::colorWithRGBA(1, 0, 0, 1));
    }
    int drawings = 0;
};
}  // namespace

// A snapshot shows the view's drawing, sublayers above it and the border above all.
TEST(View, Snapshot_DrawingSublayerBorder_StackedInOrder) {
    testsupport::ScopedScreenScale scale(2.0);
    RedView view(Rect(50, 50, 20, 10));
    view.layer()->setBorderColor(Color::colorWithRGBA(0, 1, 0, 1));
    view.layer()->setBorderWidth(1);
    auto shape = std::make_shared<ShapeLayer>();
    shape->setFrame(Rect(10, 0, 10, 10));
    auto square = BezierPath::bezierPath();
    square->moveToPoint({0, 0});
    square->addLineToPoint({10, 0});
    square->addLineToPoint({10, 10});
    square->addLineToPoint({0, 10});
    shape->setPath(square);
    shape->setFillColor(Color::colorWithRGBA(0, 0, 1, 1));
    view.layer()->addSublayer(shape);

    auto image = view.snapshotImage(0, false);
    ASSERT_EQ(image->pixelWidth(), 40);
    ASSERT_EQ(image->pixelHeight(), 20);
    EXPECT_EQ(image->pixelAt(0, 0), kGreen);     // border over the drawing
    EXPECT_EQ(image->pixelAt(39, 10), kGreen);   // border over the sublayer
    EXPECT_EQ(image->pixelAt(10, 10), kRed);     // the view's own drawing
    EXPECT_EQ(image->pixelAt(30, 10), kBlue);    // the shape layer at its frame
    EXPECT_EQ(view.drawings, 1);
}

// The drawing is cached until the view is marked again, and a resize marks it.
TEST(View, Display_MarkedOrResized_RedrawsOnlyThen) {
    RedView view(Rect(0, 0, 4, 4));
    EXPECT_TRUE(view.needsDisplay());
    view.displayIfNeeded();
    view.snapshotImage(1, false);
    EXPECT_EQ(view.drawings, 1);
    EXPECT_FALSE(view.needsDisplay());
    view.setNeedsDisplay();
    view.snapshotImage(1, false);
    EXPECT_EQ(view.drawings, 2);
    view.setFrame(Rect(1, 1, 4, 4));  // moved only
    view.displayIfNeeded();
    EXPECT_EQ(view.drawings, 2);
    view.setFrame(Rect(1, 1, 6, 4));
    view.displayIfNeeded();
    EXPECT_EQ(view.drawings, 3);
}

// A layer that outlives its view renders without calling into the gone view.
TEST(View, Destroyed_LayerKept_RendersWithoutDrawing) {
    std::shared_ptr<Layer> layer;
    {
        RedView view(Rect(0, 0, 4, 4));
        layer = view.layer();
        layer->setNeedsDisplay();
    }
    ImageContext bitmap(Size(4, 4), false, 1);
    layer->renderInContext(bitmap.context());
    EXPECT_EQ(bitmap.makeImage()->pixelAt(1, 1).alpha, 0);
}

// A layer tree cannot hold a layer inside itself; moving a layer re-parents it.
TEST(Layer, AddSublayer_CycleOrMove_RefusedOrReparented) {
    auto a = std::make_shared<Layer>();
    auto b = std::make_shared<Layer>();
    auto c = std::make_shared<Layer>();
    a->addSublayer(b);
    EXPECT_THROW(b->addSublayer(a), std::invalid_argument);
    EXPECT_THROW(a->addSublayer(a), std::invalid_argument);
    EXPECT_THROW(a->addSublayer(nullptr), std::invalid_argument);
    c->addSublayer(b);
    EXPECT_TRUE(a->sublayers().empty());
    EXPECT_EQ(b->superlayer(), c.get());
    b->removeFromSuperlayer();
    EXPECT_TRUE(c->sublayers().empty());
    EXPECT_EQ(b->superlayer(), nullptr);
}

// Values attached to a view stay with it; a null value removes the entry.
TEST(View, AssociatedValue_SetAndClear_Kept) {
    View view;
    EXPECT_EQ(view.associatedValue("k"), nullptr);
    view.setAssociatedValue("k", "text");
    ASSERT_NE(view.associatedValue("k"), nullptr);
    EXPECT_EQ(*view.associatedValue("k")->ifText(), "text");
    view.setAssociatedValue("k", nullptr);
    EXPECT_EQ(view.associatedValue("k"), nullptr);
}
