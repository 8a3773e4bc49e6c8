#include "Trovix/Core/Components/TVXBezierPathExtension.h"

#include "Platform/Graphics/Screen.h"
#include "support/ScopedScreenScale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;
using trovix::TVXBezierPathExtension;

namespace {
std::shared_ptr<BezierPath> throughDiagonal() {
    return TVXBezierPathExtension::pathWithPoints({{0, 0}, {3, 4}, {6, 8}});
}
}  // namespace

// Every element but a close gives its end point; a path through points is a move and lines.
TEST(TVXBezierPathExtension, Points_AllElementKinds_EndPointsWithoutClose) {
    BezierPath path;
    path.moveToPoint({1, 1});
    path.addLineToPoint({2, 2});
    path.addQuadCurveToPoint({3, 3}, {9, 9});
    path.addCurveToPoint({4, 4}, {8, 8}, {7, 7});
    path.closePath();
    EXPECT_EQ(TVXBezierPathExtension::points(path), (std::vector<Point>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));

    auto rebuilt = TVXBezierPathExtension::pathWithPoints({{1, 1}, {2, 2}});
    ASSERT_EQ(rebuilt->elements().size(), 2u);
    EXPECT_EQ(rebuilt->elements()[0].type, PathElementType::MoveToPoint);
    EXPECT_EQ(rebuilt->elements()[1].type, PathElementType::AddLineToPoint);
    EXPECT_TRUE(TVXBezierPathExtension::pathWithPoints({})->isEmpty());
}

// The running fractions of (0,0), (3,4), (6,8) are 0, 0.5, 1.0 and the closing 1.1.
TEST(TVXBezierPathExtension, PointPercentArray_ThreePoints_HalvesAndSentinel) {
    auto path = throughDiagonal();
    EXPECT_FLOAT_EQ(TVXBezierPathExtension::length(*path), 10.0f);
    EXPECT_EQ(TVXBezierPathExtension::pointPercentArray(*path), (std::vector<double>{0.0, 0.5, 1.0, 1.1}));
    EXPECT_EQ(TVXBezierPathExtension::pointPercentArray(BezierPath()), (std::vector<double>{0.0, 1.1}));
    EXPECT_EQ(TVXBezierPathExtension::length(*TVXBezierPathExtension::pathWithPoints({{5, 5}})), 0.0f);
}

// Points that all coincide have no length: the fractions stay 0, never NaN.
TEST(TVXBezierPathExtension, PointPercentArray_ZeroLength_NoNaN) {
    auto path = TVXBezierPathExtension::pathWithPoints({{2, 2}, {2, 2}, {2, 2}});
    EXPECT_EQ(TVXBezierPathExtension::pointPercentArray(*path), (std::vector<double>{0.0, 0.0, 0.0, 1.1}));
    Point slope(-1, -1);
    EXPECT_EQ(TVXBezierPathExtension::pointAtPercent(*path, 0.5, &slope), Point(2, 2));
}

// The point at a fraction is interpolated in its segment, the segment's direction going out.
TEST(TVXBezierPathExtension, PointAtPercent_Fractions_InterpolatedOrClamped) {
    struct Case {
        double percent;
        Point point;
        Point slope;  // (-1, -1): left as it was
    };
    const Case cases[] = {
        {0.25, {1.5, 2}, {3, 4}}, {0.75, {4.5, 6}, {3, 4}}, {0.5, {3, 4}, {3, 4}},
        {0.0, {0, 0}, {-1, -1}},  {-2, {0, 0}, {-1, -1}},   {1.0, {6, 8}, {-1, -1}},
        {3.0, {6, 8}, {-1, -1}},  {std::nan(""), {0, 0}, {-1, -1}},
    };
    auto path = throughDiagonal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        Point slope(-1, -1);
        EXPECT_EQ(TVXBezierPathExtension::pointAtPercent(*path, c.percent, &slope), c.point);
        EXPECT_EQ(slope, c.slope);
    }
    EXPECT_EQ(TVXBezierPathExtension::pointAtPercent(*path, 0.25), Point(1.5, 2));
    EXPECT_EQ(TVXBezierPathExtension::pointAtPercent(BezierPath(), 0.5), Point());
}

// Element records describe a path fully: rebuilding from them gives the same elements.
TEST(TVXBezierPathExtension, PathWithElements_OfBezierElements_SameElements) {
    BezierPath path;
    path.moveToPoint({1, 2});
    path.addLineToPoint({3, 4});
    path.addQuadCurveToPoint({7, 8}, {5, 6});
    path.addCurveToPoint({13, 14}, {9, 10}, {11, 12});
    path.closePath();
    path.moveToPoint({20, 20});
    const Array records = TVXBezierPathExtension::bezierElements(path);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2], Value(Array{2u, Array{5.0, 6.0}, Array{7.0, 8.0}}));
    EXPECT_EQ(records[4], Value(Array{4u}));
    EXPECT_EQ(TVXBezierPathExtension::pathWithElements(records)->elements(), path.elements());
}

// Records of the wrong length or type, or with a malformed point, are skipped.
TEST(TVXBezierPathExtension, PathWithElements_BadRecords_Skipped) {
    const Array records{
        Array{0u, Array{1.0, 1.0}},
        Array{1u, Array{2.0, 2.0}, Array{3.0, 3.0}},  // line with two points
        Array{2u, Array{2.0, 2.0}},                   // quadratic with one
        Array{5u, Array{2.0, 2.0}},                   // unknown type
        Array{-1, Array{2.0, 2.0}},
        Array{"1", Array{2.0, 2.0}},
        Array{1u, Array{2.0}},                        // point of one number
        Array{1u, Array{"x", 2.0}},
        Array{1u, "point"},
        Array{},
        Value("not a record"),
        Array{1, Array{4, 5}},                        // signed numbers are fine
    };
    const std::vector<PathElement> expected{
        {PathElementType::MoveToPoint, {{1, 1}}},
        {PathElementType::AddLineToPoint, {{4, 5}}},
    };
    EXPECT_EQ(TVXBezierPathExtension::pathWithElements(records)->elements(), expected);
}

// The stroke image is the bounds grown by two line widths, at the screen's scale,
// with colour exactly where the shifted path lies.
TEST(TVXBezierPathExtension, StrokeImageWithColor_Corner_SizeAndPixelsFollowPath) {
    const testsupport::ScopedScreenScale scale(2.0);
    auto path = TVXBezierPathExtension::pathWithPoints({{10, 20}, {30, 20}, {30, 40}});
    path->setLineWidth(2);
    auto image = TVXBezierPathExtension::strokeImageWithColor(*path, Color::colorWithRGBA(0, 0, 1, 1));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), Size(24, 24));
    EXPECT_EQ(image->scale(), 2.0);
    ASSERT_EQ(image->pixelWidth(), 48);
    // Shifted to (2,2) -> (22,2) -> (22,22); the line covers 1 point either side.
    const Pixel blue{0, 0, 255, 255};
    const Pixel clear{0, 0, 0, 0};
    EXPECT_EQ(image->pixelAt(24, 4), blue);    // point (12, 2): top edge
    EXPECT_EQ(image->pixelAt(44, 24), blue);   // point (22, 12): right edge
    EXPECT_EQ(image->pixelAt(45, 3), blue);    // miter corner
    EXPECT_EQ(image->pixelAt(24, 24), clear);  // inside the corner
    EXPECT_EQ(image->pixelAt(24, 1), clear);   // above the line
    EXPECT_EQ(image->pixelAt(3, 4), clear);    // before the butt start
    EXPECT_EQ(image->pixelAt(47, 47), clear);
}
