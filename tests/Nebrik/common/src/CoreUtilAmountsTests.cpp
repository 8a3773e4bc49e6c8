#include "Nebrik/common/src/CoreUtil.h"

#include "Nebrik/core-sdk/src/sdk/request/CoreSale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using trovix::CoreSale;
using trovix::CoreTax;
using trovix::CoreTip;
using trovix::CoreUtil;

namespace {

constexpr int kBHD = 8;
constexpr int kJPY = 26;
constexpr int kKWD = 29;
constexpr int kUSD = 51;

std::shared_ptr<CoreTax> taxOf(double percentage) {
    auto tax = std::make_shared<CoreTax>();
    tax->setPercentage(percentage);
    return tax;
}

std::shared_ptr<CoreTip> tipOf(std::optional<double> amount, std::optional<double> percentage, std::string type) {
    auto tip = std::make_shared<CoreTip>();
    tip->setAmount(amount);
    tip->setPercentage(percentage);
    tip->setTipType(type);
    return tip;
}

}  // namespace

// Half-to-even on the decimal digits at each currency's minor units (unknown ones at 0).
TEST(CoreUtilAmounts, RoundDouble_Ties_RoundHalfToEvenOnDecimalDigits) {
    struct Case {
        double value;
        int currency;
        double expected;
    };
    const Case cases[] = {
        {1.2345, kBHD, 1.234}, {100.5, kJPY, 100}, {101.5, kJPY, 102}, {2.675, kUSD, 2.68},
        {2.665, kUSD, 2.66},   {12.5, 0, 12},      {12.5, 55, 12},     {12.5, -3, 12},
        {-2.675, kUSD, -2.68}, {0.125, kUSD, 0.12}, {1.0005, kKWD, 1.0}, {19.999, kUSD, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.currency);
        EXPECT_EQ(CoreUtil::singleton().roundDouble(c.value, c.currency), c.expected);
    }
}

// Outside the decimal range: tiny gives 0, huge stays, NaN and infinities come back unchanged.
TEST(CoreUtilAmounts, RoundDouble_OutsideDecimalRange_NeverRaises) {
    const CoreUtil& util = CoreUtil::singleton();
    EXPECT_EQ(util.roundDouble(1e-300, kUSD), 0.0);
    EXPECT_EQ(util.roundDouble(-5e-200, kUSD), 0.0);
    EXPECT_EQ(util.roundDouble(std::numeric_limits<double>::denorm_min(), kKWD), 0.0);
    EXPECT_EQ(util.roundDouble(1e300, kUSD), 1e300);
    EXPECT_EQ(util.roundDouble(-std::numeric_limits<double>::max(), kKWD), -std::numeric_limits<double>::max());
    EXPECT_EQ(util.roundDouble(1e37 + 0.0, kBHD), 1e37);
    EXPECT_EQ(util.roundDouble(std::numeric_limits<double>::infinity(), kUSD),
              std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(util.roundDouble(std::nan(""), kUSD)));
}

// Tax is amount x rate / 100, rounded; absent values count as 0.
TEST(CoreUtilAmounts, CalcTax_Rates_GiveRoundedTax) {
    const CoreUtil& util = CoreUtil::singleton();
    EXPECT_EQ(util.calcTax(8.25, 19.99, kUSD), 1.65);
    EXPECT_EQ(util.calcTax(8.0, 1000.0, kJPY), 80.0);
    EXPECT_EQ(util.calcTax(std::nullopt, 19.99, kUSD), 0.0);
    EXPECT_EQ(util.calcTax(10.0, std::nullopt, kUSD), 0.0);
}

// "FIXED_AMOUNT" gives the value untouched; every other type is a percentage.
TEST(CoreUtilAmounts, CalcTip_Types_FixedUnchangedOtherwisePercentage) {
    const CoreUtil& util = CoreUtil::singleton();
    EXPECT_EQ(util.calcTip(10.555, 20.0, std::string("FIXED_AMOUNT"), kUSD), 10.555);
    EXPECT_EQ(util.calcTip(10.555, std::nullopt, std::string("FIXED_AMOUNT"), kUSD), 10.555);
    EXPECT_FALSE(util.calcTip(std::nullopt, 20.0, std::string("FIXED_AMOUNT"), kUSD));
    EXPECT_EQ(util.calcTip(15.0, 20.0, std::string("PERCENTAGE"), kUSD), 3.0);
    EXPECT_EQ(util.calcTip(15.0, 20.0, std::string("fixed_amount"), kUSD), 3.0);
    EXPECT_EQ(util.calcTip(15.0, 20.0, std::nullopt, kUSD), 3.0);
    EXPECT_EQ(util.calcTip(12.5, 0.1, std::string("PERCENTAGE"), kUSD), 0.01);
}

// Sale totals: tax on the amount, tips on the running total, written with the currency's digits.
TEST(CoreUtilAmounts, AddUpAllAmounts_TaxAndTips_GiveFormattedTotal) {
    const CoreUtil& util = CoreUtil::singleton();

    CoreSale usd(10.0);
    usd.setTax(taxOf(10));
    usd.setTip(tipOf(std::nullopt, 15, "PERCENTAGE"));
    EXPECT_EQ(util.addUpAllAmounts(usd, kUSD), "12.65");

    CoreSale jpy(1000.0);
    jpy.setTax(taxOf(8));
    EXPECT_EQ(util.addUpAllAmounts(jpy, kJPY), "1080");

    CoreSale kwd(1.0);
    kwd.setTip(tipOf(0.25, std::nullopt, "FIXED_AMOUNT"));
    EXPECT_EQ(util.addUpAllAmounts(kwd, kKWD), "1.250");

    // A fixed tip's percentage is taken as an amount in the first tip step.
    CoreSale fivePercentFixed(10.0);
    fivePercentFixed.setTip(tipOf(std::nullopt, 5, "FIXED_AMOUNT"));
    EXPECT_EQ(util.addUpAllAmounts(fivePercentFixed, kUSD), "15.00");

    // Both tip values present: both are added, the second on the new total.
    CoreSale both(100.0);
    both.setTip(tipOf(10, 10, "PERCENTAGE"));
    EXPECT_EQ(util.addUpAllAmounts(both, kUSD), "121.00");

    CoreSale unknown(12.5);
    EXPECT_EQ(util.addUpAllAmounts(unknown, 0), "12");
    CoreSale none;
    EXPECT_EQ(util.addUpAllAmounts(none, kUSD), "0.00");
}
