#include "Trovix/Core/Components/TVXFeeLineItem.h"
#include "Trovix/Core/Components/TVXTaxLineItem.h"
#include "Trovix/Core/Components/TVXTipAdjustmentLineItem.h"
#include "Trovix/Core/Components/TVXTipLineItem.h"

#include <gtest/gtest.h>

using namespace trovix;
using M = TVXSurchargeCalculationMethod;

namespace {
std::shared_ptr<TVXAmount> amount(const char* text) { return TVXAmount::amountWithString(text); }
}  // namespace

// A percentage item marks its rate and waits for a base; a fixed item's amount is its rate object.
TEST(SurchargeLineItem, Construct_PercentageOrFixed_FlagsRateAndAmount) {
    auto rate = amount("8.25");
    TVXTaxLineItem percent("State", rate, M::PercentOfSubtotal);
    EXPECT_TRUE(rate->isPercentageType());
    EXPECT_EQ(percent.amount(), nullptr);
    EXPECT_EQ(percent.type(), "tax");
    EXPECT_EQ(percent.name(), "State");
    EXPECT_EQ(percent.displayName(), "State");
    EXPECT_EQ(percent.rate(), rate);

    auto fixedRate = amount("0.30");
    TVXFeeLineItem fixed("Service", fixedRate, M::Fixed);
    EXPECT_FALSE(fixedRate->isPercentageType());
    EXPECT_EQ(fixed.amount(), fixedRate);
    EXPECT_EQ(fixed.type(), "fee");

    TVXTipAdjustmentLineItem adjustment(amount("1.00"), M::Fixed);
    EXPECT_EQ(adjustment.name(), "TIP_ADJUSTMENT");
    EXPECT_EQ(adjustment.type(), "tip");
}

// calculateOn rounds half-to-even to cents after turning the rate into a five-place factor.
TEST(SurchargeLineItem, CalculateOn_RatesAndBases_RoundsHalfToEven) {
    struct Case {
        const char* rate;
        M method;
        const char* base;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"8.25", M::PercentOfTotal, "10.00", "0.82"},  // 0.825 -> even digit
        {"15", M::PercentOfTotal, "10.00", "1.5"},
        {"15", M::PercentOfTotal, "10.82", "1.62"},    // 1.623
        {"15", M::PercentOfTotal, "10.30", "1.54"},    // 1.545 exactly halfway
        {"0.29", M::PercentOfSubtotal, "10", "0.03"},  // the double of 0.29 lies below it
        {"0.30", M::Fixed, "99.99", "0.3"},
        {"2.00", M::None, "5.00", "2"},                // "None" behaves as "Fixed"
        {"-10", M::PercentOfTotal, "10.00", "-1"},     // negative rates keep their sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " on " + c.base);
        TVXTipLineItem item("tip", amount(c.rate), c.method);
        auto result = item.calculateOn(amount(c.base));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->stringValue(), c.expected);
        EXPECT_EQ(item.amount(), result);
    }
}

// Items without a rate keep their amount; a percentage item on no base computes on zero.
TEST(SurchargeLineItem, CalculateOn_NoRateOrNoBase_DefinedOutcome) {
    TVXTaxLineItem noRate("none", nullptr, M::PercentOfTotal);
    EXPECT_EQ(noRate.calculateOn(amount("10")), nullptr);
    auto earlier = amount("1.00");
    noRate.setAmount(earlier);
    EXPECT_EQ(noRate.calculateOn(amount("10")), earlier);

    TVXTaxLineItem noBase("tax", amount("8.25"), M::PercentOfTotal);
    EXPECT_EQ(noBase.calculateOn(nullptr)->stringValue(), "0");

    TVXTaxLineItem nanRate("tax", amount("abc"), M::PercentOfTotal);
    EXPECT_TRUE(nanRate.calculateOn(amount("10"))->decimalValue().isNaN());
}

// A rate object shared by two items carries the flag of the last item built,
// and calculateOn follows the flag rather than a later change of method.
TEST(SurchargeLineItem, SharedRate_TwoItems_ShareThePercentageFlag) {
    auto rate = amount("5");
    TVXTaxLineItem first("a", rate, M::PercentOfTotal);
    TVXTaxLineItem second("b", rate, M::PercentOfSubtotal);
    EXPECT_TRUE(first.rate()->isPercentageType());
    EXPECT_TRUE(second.rate()->isPercentageType());
    EXPECT_EQ(first.calculateOn(amount("10"))->stringValue(), "0.5");

    TVXFeeLineItem fixed("c", rate, M::Fixed);
    EXPECT_FALSE(first.rate()->isPercentageType());
    EXPECT_EQ(first.calculateOn(amount("10")), rate);  // now read as a fixed amount

    second.setSurchargeCalculationMethod(M::PercentOfTotal);
    EXPECT_FALSE(rate->isPercentageType());
}
