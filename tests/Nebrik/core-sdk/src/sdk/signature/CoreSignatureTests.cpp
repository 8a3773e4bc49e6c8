#include "Nebrik/core-sdk/src/sdk/signature/CoreSignature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using trovix::CoreSignature;

// A tall signature scales to the height, a wide one to the width; pen-up points are "0000".
TEST(CoreSignature, SignatureText_RecordedStrokes_GiveBase28Groups) {
    CoreSignature tall;
    tall.startTouch(10, 20);
    tall.moveTouch(110, 20);
    tall.moveTouch(110, 40);
    tall.upTouch();
    tall.signatureText();
    EXPECT_EQ(tall.signature(), "00007400741C0000");

    CoreSignature wide;
    wide.startTouch(1, 1);
    wide.moveTouch(241, 21);
    wide.signatureText();
    EXPECT_EQ(wide.signature(), "00008F0J");
}

// Moves count only inside a stroke; mX/mY follow the recorded points.
TEST(CoreSignature, MoveTouch_OutsideStroke_RecordsNothing) {
    CoreSignature s;
    s.moveTouch(5, 5);
    EXPECT_TRUE(s.sigX().empty());
    EXPECT_FALSE(s.checkSignature());
    s.startTouch(3, 4);
    s.moveTouch(6, 7);
    EXPECT_EQ(s.mX(), 6.0f);
    EXPECT_EQ(s.mY(), 7.0f);
    s.upTouch();
    s.moveTouch(9, 9);
    EXPECT_EQ(s.sigX(), (std::vector<float>{3, 6, 0}));
    EXPECT_EQ(s.sigY(), (std::vector<float>{4, 7, 0}));
    EXPECT_TRUE(s.checkSignature());
}

// With no points the earlier text stays; after clearSignature nothing is ready.
TEST(CoreSignature, IsReady_NoPoints_KeepsEarlierTextUntilCleared) {
    CoreSignature s;
    EXPECT_FALSE(s.isReady());
    s.setSignature(std::string("00001010"));
    EXPECT_TRUE(s.isReady());
    EXPECT_EQ(s.signature(), "00001010");
    s.startTouch(2, 2);
    s.clearSignature();
    EXPECT_EQ(s.signature(), "");
    EXPECT_EQ(s.mX(), 0.0f);
    EXPECT_FALSE(s.isReady());
}

// A coordinate between 0 and 1 is left as it is, so it encodes as "00".
TEST(CoreSignature, SignatureText_FractionBelowOne_EncodesAsZero) {
    CoreSignature s;
    s.startTouch(0.5f, 10);
    s.moveTouch(30, 40);
    s.signatureText();
    ASSERT_EQ(s.signature()->size(), 8u);
    EXPECT_EQ(s.signature()->substr(0, 2), "00");
}

// Stray points (negative, NaN, infinite, huge, uneven lists) still give digits within 240 / 80.
TEST(CoreSignature, SignatureText_StrayPoints_StayInsideRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CoreSignature s;
    s.setSigX({-50, 3, nan, inf, 1e30f, 7});
    s.setSigY({-1, 2, 5, -inf, nan});
    s.signatureText();
    const std::string text = *s.signature();
    ASSERT_EQ(text.size(), 20u);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        SCOPED_TRACE(i);
        const std::string x = text.substr(i, 2), y = text.substr(i + 2, 2);
        for (char c : text.substr(i, 4)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'R')) << c;
        EXPECT_LE(x, "8G");
        EXPECT_LE(y, "2O");
    }
}

// Base 28 digits and the general converter.
TEST(CoreSignature, Base_Values_GiveTwoBase28Digits) {
    const std::pair<int, const char*> cases[] = {{0, "00"}, {9, "09"}, {27, "0R"}, {28, "10"}, {80, "2O"}, {240, "8G"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(CoreSignature::base(value), text) << value;
    EXPECT_EQ(CoreSignature::convertToBase(255, 16), "FF");
    EXPECT_EQ(CoreSignature::convertToBase(-10, 2), "-1010");
    EXPECT_EQ(CoreSignature::convertToBase(std::numeric_limits<int>::min(), 16), "-80000000");
    EXPECT_THROW(CoreSignature::convertToBase(5, 1), std::invalid_argument);
    EXPECT_EQ(CoreSignature::reverseString("abc"), "cba");
}

// The helpers: smallest value with an integer part, and the point check.
TEST(CoreSignature, FindMinNoZero_Values_SkipsThoseBelowOne) {
    EXPECT_EQ(CoreSignature::findMinNoZero({0, 0.7f, 12, 3.5f}), 3.5f);
    EXPECT_EQ(CoreSignature::findMinNoZero({0, 0.2f}), 1000.0f);
    EXPECT_EQ(CoreSignature::findMinNoZero({}), 1000.0f);
    EXPECT_TRUE(CoreSignature::validatePoints(0, 0));
    EXPECT_FALSE(CoreSignature::validatePoints(-0.5f, 3));
}
