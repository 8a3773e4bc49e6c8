#include "Trovix/Core/Components/TVXAmount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using platform::Decimal;
using trovix::TVXAmount;

// Every way in rounds half-to-even to two places and keeps the three forms in step.
TEST(TVXAmount, Constructors_RoundingTable_HalfEvenTwoPlaces) {
    struct Case {
        const char* text;
        const char* expected;
        double expectedDouble;
    } cases[] = {
        {"10.005", "10", 10.0},    {"10.015", "10.02", 10.02}, {"-0.825", "-0.82", -0.82}, {"0.005", "0", 0.0},
        {"0.015", "0.02", 0.02},   {"8.875", "8.88", 8.88},    {"0.004", "0", 0.0},        {"1.6335", "1.63", 1.63},
        {"10.50", "10.5", 10.5},   {"-0.835", "-0.84", -0.84}, {"12.74", "12.74", 12.74},  {"1e3", "1000", 1000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Decimal d = Decimal::fromString(c.text);
        const std::shared_ptr<TVXAmount> built[] = {
            TVXAmount::amountWithString(c.text),
            TVXAmount::amountWithDecimal(d),
            std::make_shared<TVXAmount>(d),
            TVXAmount::amountWithDouble(std::stod(c.text)),
        };
        for (const auto& a : built) {
            EXPECT_EQ(a->stringValue(), c.expected);
            EXPECT_EQ(a->doubleValue(), c.expectedDouble);
            EXPECT_EQ(a->decimalValue(), Decimal::fromString(c.expected));
            EXPECT_FALSE(a->isPercentageType());
        }
    }
}

// A double is read by its shortest text, so a double next to a tie rounds as the tie.
TEST(TVXAmount, AmountWithDouble_Values_ShortestTextThenRounded) {
    auto a = TVXAmount::amountWithDouble(2.5);
    EXPECT_EQ(a->stringValue(), "2.5");
    EXPECT_EQ(a->doubleValue(), 2.5);
    EXPECT_EQ(TVXAmount::amountWithDouble(2.675)->stringValue(), "2.68");  // binary value is 2.67499999...
    EXPECT_EQ(TVXAmount::amountWithDouble(2.665)->stringValue(), "2.66");
    EXPECT_EQ(TVXAmount::amountWithDouble(-0.0)->stringValue(), "0");
    EXPECT_TRUE(TVXAmount::amountWithDouble(std::numeric_limits<double>::quiet_NaN())->decimalValue().isNaN());
    EXPECT_TRUE(TVXAmount::amountWithDouble(std::numeric_limits<double>::infinity())->decimalValue().isNaN());
}

// Zero and tiny amounts are not greater than zero.
TEST(TVXAmount, GreaterThanZero_ZeroTinyAndPositive_StrictTest) {
    auto z = TVXAmount::zero();
    EXPECT_EQ(z->stringValue(), "0");
    EXPECT_EQ(z->doubleValue(), 0.0);
    EXPECT_FALSE(z->greaterThanZero());
    EXPECT_FALSE(TVXAmount::amountWithString("0.004")->greaterThanZero());
    EXPECT_FALSE(TVXAmount::amountWithString("0.005")->greaterThanZero());
    EXPECT_FALSE(TVXAmount::amountWithString("-1")->greaterThanZero());
    EXPECT_TRUE(TVXAmount::amountWithString("0.006")->greaterThanZero());
    EXPECT_TRUE(TVXAmount::amountWithString("0.01")->greaterThanZero());
}

// add and subtract change the receiver in place, return it, and leave the argument.
TEST(TVXAmount, AddSubtract_SharedReceiver_ChangesInPlaceForEveryHolder) {
    auto total = TVXAmount::amountWithString("10.00");
    auto heldElsewhere = total;  // a second transaction holding the same amount
    auto tax = TVXAmount::amountWithString("0.82");

    TVXAmount& returned = total->add(tax);
    EXPECT_EQ(&returned, total.get());
    EXPECT_EQ(heldElsewhere->stringValue(), "10.82");
    EXPECT_EQ(heldElsewhere->doubleValue(), 10.82);
    EXPECT_EQ(tax->stringValue(), "0.82");

    EXPECT_EQ(&total->subtract(TVXAmount::amountWithString("20.82")), total.get());
    EXPECT_EQ(total->stringValue(), "-10");
    EXPECT_EQ(total->add(total).stringValue(), "-20");  // the receiver as its own argument

    auto rate = TVXAmount::amountWithString("8.25");
    rate->setIsPercentageType(true);
    rate->add(TVXAmount::amountWithString("0.5"));
    EXPECT_TRUE(rate->isPercentageType());
    EXPECT_EQ(rate->stringValue(), "8.75");
}

// The sum is rounded half-to-even even when the operands carry more places.
TEST(TVXAmount, Add_OperandsWithMorePlaces_SumRoundedHalfEven) {
    auto a = TVXAmount::zero();
    a->setDecimalValue(Decimal::fromString("0.123"));
    auto b = TVXAmount::zero();
    b->setDecimalValue(Decimal::fromString("0.002"));
    a->add(b);  // 0.125 is a tie: to the even 0.12
    EXPECT_EQ(a->stringValue(), "0.12");
    EXPECT_EQ(a->decimalValue(), Decimal::fromString("0.12"));
    b->setDecimalValue(Decimal::fromString("-0.005"));
    a->subtract(b);  // 0.125 again
    EXPECT_EQ(a->stringValue(), "0.12");
    a->add(TVXAmount::amountWithString("0.01"));
    a->subtract(TVXAmount::amountWithString("0.005"));  // the argument itself rounds to 0
    EXPECT_EQ(a->stringValue(), "0.13");
}

// Each setter stores only its own field.
TEST(TVXAmount, Setters_OneField_OthersKeepOldValue) {
    auto a = TVXAmount::amountWithString("1.25");
    a->setDecimalValue(Decimal::fromString("7.777"));
    EXPECT_EQ(a->decimalValue().toString(), "7.777");  // not rounded by the setter
    EXPECT_EQ(a->stringValue(), "1.25");
    EXPECT_EQ(a->doubleValue(), 1.25);

    a->setStringValue("text");
    EXPECT_EQ(a->doubleValue(), 1.25);
    EXPECT_EQ(a->decimalValue().toString(), "7.777");

    a->setDoubleValue(3.5);
    EXPECT_EQ(a->stringValue(), "text");
    EXPECT_TRUE(a->greaterThanZero());  // follows the double alone

    a->setDoubleValue(-3.5);
    EXPECT_FALSE(a->greaterThanZero());
    EXPECT_EQ(a->decimalValue().toString(), "7.777");
}

// Text that is not a number gives a not-a-number amount, without raising.
TEST(TVXAmount, AmountWithString_BadText_NotANumber) {
    for (const char* text : {"", "abc", "10,50", "1.2.3", "10.5abc", "$10", "1e"}) {
        SCOPED_TRACE(text);
        auto a = TVXAmount::amountWithString(text);
        EXPECT_TRUE(a->decimalValue().isNaN());
        EXPECT_TRUE(std::isnan(a->doubleValue()));
        EXPECT_EQ(a->stringValue(), "NaN");
        EXPECT_FALSE(a->greaterThanZero());
    }
}

// A missing argument counts as zero; not-a-number and overflow spread quietly.
TEST(TVXAmount, AddSubtract_MissingNaNOrOverflow_DefinedResults) {
    auto a = TVXAmount::amountWithString("5.5");
    EXPECT_EQ(a->add(nullptr).stringValue(), "5.5");
    EXPECT_EQ(a->subtract(nullptr).stringValue(), "5.5");

    a->add(TVXAmount::amountWithString("abc"));
    EXPECT_TRUE(a->decimalValue().isNaN());
    EXPECT_EQ(a->stringValue(), "NaN");
    a->add(TVXAmount::amountWithString("1"));
    EXPECT_TRUE(a->decimalValue().isNaN());

    const std::string biggest = "99999999999999999999999999999999999999e127";  // 38 nines
    auto big = TVXAmount::amountWithString(biggest);
    EXPECT_FALSE(big->decimalValue().isNaN());
    EXPECT_NO_THROW(big->add(TVXAmount::amountWithString(biggest)));
    EXPECT_TRUE(big->decimalValue().isNaN());
    EXPECT_TRUE(std::isnan(big->doubleValue()));
}

// An amount rides in a record by reference.
TEST(TVXAmount, Record_StoredAsObject_SameAmountReadBack) {
    auto a = TVXAmount::amountWithString("3.10");
    platform::Dictionary record{{"totalAmount", a}};
    auto back = record.object<TVXAmount>("totalAmount");
    ASSERT_TRUE(back.isFound());
    EXPECT_EQ(back.value().get(), a.get());
    EXPECT_EQ(back.value()->stringValue(), "3.1");
}
