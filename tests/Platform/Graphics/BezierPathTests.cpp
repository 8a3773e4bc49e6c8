#include "Platform/Graphics/BezierPath.h"

#include <gtest/gtest.h>

using namespace platform;

// Each element keeps its points in drawing order (controls before the end).
TEST(BezierPath, AddElements_AllKinds_RecordedInOrderWithCurrentPoint) {
    BezierPath path;
    path.moveToPoint({1, 2});
    path.addLineToPoint({3, 4});
    path.addQuadCurveToPoint({7, 8}, {5, 6});
    path.addCurveToPoint({13, 14}, {9, 10}, {11, 12});
    path.closePath();

    const std::vector<PathElement> expected{
        {PathElementType::MoveToPoint, {{1, 2}}},
        {PathElementType::AddLineToPoint, {{3, 4}}},
        {PathElementType::AddQuadCurveToPoint, {{5, 6}, {7, 8}}},
        {PathElementType::AddCurveToPoint, {{9, 10}, {11, 12}, {13, 14}}},
        {PathElementType::CloseSubpath, {}},
    };
    EXPECT_EQ(path.elements(), expected);
    // After a close the pen is back at the start of the subpath.
    EXPECT_EQ(path.currentPoint(), Point(1, 2));
    EXPECT_EQ(path.lineWidth(), 1.0);
}

// Lines, curves and closes need a current point; without one they are dropped.
TEST(BezierPath, AddLine_NoCurrentPoint_Ignored) {
    BezierPath path;
    path.addLineToPoint({1, 1});
    path.addQuadCurveToPoint({2, 2}, {1, 1});
    path.addCurveToPoint({2, 2}, {1, 1}, {1, 2});
    path.closePath();
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(path.currentPoint().has_value());
}

// Bounds hold the control points too; an empty path has the zero rectangle.
TEST(BezierPath, Bounds_CurveAndEmpty_IncludesControlPoints) {
    BezierPath path;
    EXPECT_EQ(path.bounds(), Rect());
    path.moveToPoint({2, 3});
    path.addQuadCurveToPoint({10, 3}, {6, -5});
    EXPECT_EQ(path.bounds(), Rect(2, -5, 8, 8));
}

// A copy is independent of its original.
TEST(BezierPath, Copy_ThenChangeOriginal_CopyUnchanged) {
    BezierPath path;
    path.moveToPoint({0, 0});
    path.setLineWidth(4);
    auto copy = path.copy();
    path.addLineToPoint({5, 5});
    path.setLineWidth(1);
    EXPECT_EQ(copy->elements().size(), 1u);
    EXPECT_EQ(copy->lineWidth(), 4.0);
    EXPECT_FALSE(*copy == path);
}
